/*
 * Checks that binding the link's entry points is all or nothing. BindSyncEntryPoints looks the
 * functions up by name in a loaded library and stores them in the global Sync_ pointers; on
 * refusal it must leave every one of them null. The stub libraries stand in for the real one, and
 * the fixture resets the run state, loads a stub and tidies up afterwards.
 */
#include "link/LinkLibrary.h"

#include <gtest/gtest.h>

#include "startup/RunState.h"

namespace {

class BindSyncEntryPointsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
  void TearDown() override {
    // The pointers lead into the library's code, so they are cleared before it can be unloaded.
    ClearSyncEntryPoints();
    if (module_) FreeLibrary(module_);
  }
  HMODULE Load(const char* file) {
    module_ = LoadLibraryA(std::string(CONDUIT_BIN_DIR) + "/" + file);
    return module_;
  }
  static bool AllBound() {
    return Sync_OpenSocket && Sync_Connect && Sync_Send && Sync_Receive && Sync_ReceiveLength &&
           Sync_CloseSocket && Sync_ErrorDescription;
  }
  static bool NoneBound() {
    return !Sync_OpenSocket && !Sync_Connect && !Sync_Send && !Sync_Receive && !Sync_ReceiveLength &&
           !Sync_CloseSocket && !Sync_ErrorDescription;
  }
  HMODULE module_ = nullptr;
};

TEST_F(BindSyncEntryPointsTest, BindsAllSevenByName) {
  HMODULE module = Load("libsync_stub_full.so");
  ASSERT_NE(module, nullptr);
  ASSERT_TRUE(BindSyncEntryPoints(module));
  EXPECT_TRUE(AllBound());
  EXPECT_EQ(reinterpret_cast<void*>(Sync_ReceiveLength), GetProcAddress(module, "Sync_ReceiveLength"));
  EXPECT_EQ(reinterpret_cast<void*>(Sync_OpenSocket), GetProcAddress(module, "Sync_OpenSocket"));
  ClearSyncEntryPoints();
  EXPECT_TRUE(NoneBound());
}

TEST_F(BindSyncEntryPointsTest, LibraryLackingOneIsRefusedWithNothingLeftBound) {
  // Loaded without Load(), because module_ holds a single handle and TearDown frees just that one.
  HMODULE full = LoadLibraryA(std::string(CONDUIT_BIN_DIR) + "/libsync_stub_full.so");
  ASSERT_TRUE(BindSyncEntryPoints(full));  // bound from an earlier library
  HMODULE module = Load("libsync_stub_partial.so");
  ASSERT_NE(module, nullptr);
  EXPECT_FALSE(BindSyncEntryPoints(module));
  EXPECT_TRUE(NoneBound());
  FreeLibrary(full);
}

TEST_F(BindSyncEntryPointsTest, NoModuleIsRefused) {
  EXPECT_FALSE(BindSyncEntryPoints(nullptr));
  EXPECT_TRUE(NoneBound());
}

}  // namespace
