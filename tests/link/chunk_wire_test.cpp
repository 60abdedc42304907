// The chunk reader reads ahead: one read may end anywhere in a chunk or take
// many chunks, and a long chunk must grow its buffer. Every chunk must still
// come out whole, in order and byte for byte, and what ends the stream must be
// told only after the chunks before it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>
#include <thread>
#include <vector>

#include "ChunkWire.h"
#include "LinkHarness.h"

namespace {

using chunkwire::ChunkReader;
using State = ChunkReader::State;

std::string Framed(const std::vector<char>& chunk) {
  unsigned char prefix[chunkwire::kPrefixSize];
  chunkwire::EncodePrefix(static_cast<uint32_t>(chunk.size()), prefix);
  return std::string(reinterpret_cast<char*>(prefix), sizeof prefix) + std::string(chunk.begin(), chunk.end());
}

struct StreamCase {
  const char* what;
  std::vector<size_t> lengths;  // the chunks sent, each with its own pattern
  std::string trailer;          // sent after them
  std::vector<size_t> slices;   // the stream is written in pieces of these sizes, in turn
  State end;                    // what follows the chunks
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.what; }

class ChunkStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ChunkStreamTest, HandsOutEveryChunkWholeThenTheEnd) {
  const StreamCase& c = GetParam();
  std::vector<std::vector<char>> chunks;
  std::string stream;
  for (size_t i = 0; i < c.lengths.size(); ++i) {
    chunks.push_back(linktest::Pattern(c.lengths[i], static_cast<int>(i) + 1));
    stream += Framed(chunks.back());
  }
  stream += c.trailer;

  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  std::thread writer([&] {
    for (size_t at = 0, turn = 0; at < stream.size(); ++turn) {
      size_t piece = std::min(c.slices[turn % c.slices.size()], stream.size() - at);
      ssize_t n = send(fds[1], stream.data() + at, piece, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    if (c.end == State::kClosed) shutdown(fds[1], SHUT_WR);
  });

  ChunkReader reader;
  size_t next = 0;
  State state = State::kNothingYet;
  for (;;) {
    state = reader.Poll(fds[0]);
    if (state == State::kNothingYet) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) break;
      continue;
    }
    if (state != State::kChunk) break;
    const auto chunk = reader.Chunk();
    const bool same = next < chunks.size() && chunk.size() == chunks[next].size() &&
                      std::equal(chunk.begin(), chunk.end(), chunks[next].begin());
    EXPECT_TRUE(same) << "chunk " << next << " of " << chunk.size() << " bytes";
    if (!same) break;
    ++next;
  }
  // A reader that stopped early makes the writer's next send fail.
  close(fds[0]);
  writer.join();
  close(fds[1]);
  EXPECT_EQ(next, chunks.size());
  EXPECT_EQ(state, c.end);
}

const size_t kRoom = ChunkReader::kReadRoom;
const size_t kLongest = chunkwire::kMaxChunkLength;

std::string BadPrefix() {
  unsigned char prefix[chunkwire::kPrefixSize];
  chunkwire::EncodePrefix(chunkwire::kMaxChunkLength + 1, prefix);
  return std::string(reinterpret_cast<char*>(prefix), sizeof prefix) + "xx";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkStreamTest,
    ::testing::Values(
        // Reads that cut prefixes and chunks anywhere, chunks longer than the
        // read room and the longest allowed, empty ones between.
        StreamCase{"cut_anywhere",
                   {0, 1, 65534, 65574, kLongest, 3, kRoom - 2, kRoom + 9, 0, 40, kRoom / 4},
                   "",
                   {1, 3, 4099, 200003, 2},
                   State::kClosed},
        // Many small chunks per read, and a chunk begun before the peer left.
        StreamCase{"many_per_read_then_gone", std::vector<size_t>(3000, 5), Framed(std::vector<char>(9)).substr(0, 8),
                   {1 << 20}, State::kClosed},
        // Good chunks read together with a length beyond any chunk.
        StreamCase{"bad_length_behind_good_chunks", {10, 65534, 20}, BadPrefix(), {1 << 20}, State::kBadData}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
