// The main form: never shown; it owns every component of the run, and its
// creation handler FormCreate is the whole synchronisation.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/disqlite3/DISQLite3.h"
#include "platform/jsdialogs/JSDialogs.h"
#include "platform/nexus/Nexus.h"
#include "platform/raize/RzVersionInfo.h"
#include "platform/vcl/DBClient.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/IniFiles.h"

// Desktop-to-app mappings.
enum PCRecordKind : uint8_t { pcAC = 1, pcDH = 3, pcFR = 4, pcFDP = 5, pcSR = 8 };
// App-to-desktop mappings.
enum PPCRecordKind : uint8_t { ppcFR = 1, ppcDH = 2, ppcSR = 3 };

// Positions in TFormMain::DutyLimitTexts.
namespace DutyLimit {
enum : size_t { DH7, DH14, DH28, FH3, FH7, FH28, DD7, DD14, DD28, FD3, FD7, FD28 };
}

class TFormMain;

// A step of the run: its name, the gate that decides whether it runs (asked when
// its turn comes, so that it sees what the steps before it set; empty: always),
// and its work.
struct TRunStep {
  std::string name;
  std::function<bool(const TFormMain&)> gate;
  std::function<void(TFormMain&)> run;
};

// Raised by a step that ends the run itself (EndRunOnCountFailure). It is no
// std::exception, so no step's guarded block takes it for a failed transfer;
// FormCreate catches it and returns.
struct ERunEnded {};

class TFormMain : public TForm {
 public:
  TFormMain();
  ~TFormMain() override;

  // ---- components (layouts in forms/) ----
  TJSDialog JSDialog1;
  TRzVersionInfo RzVersionInfo1;
  TTimer Timer1;
  TDISQLite3Database DISQLite3Database1;
  TDISQLite3UniDirQuery DISQLite3UniDirQuery1;
  TDISQLite3DataSetImporter DISQLite3DataSetImporter1;
  TClientDataSet ClientDataSet1;  // "AC"
  TClientDataSet ClientDataSet3;  // "DH"
  TClientDataSet ClientDataSet4;  // "FR"
  TClientDataSet ClientDataSet5;  // "FDP"
  TClientDataSet ClientDataSet6;  // "iPhoneConfig"
  TClientDataSet ClientDataSet7;  // "SR"
  TnxTable nxTable1, nxTable2, nxTable3, nxTable4, nxTable5, nxTable7, nxTable8, nxTable9;
  TnxQuery nxQuery2, nxQuery3, nxQuery4, nxQuery5, nxQuery6, nxQuery7;

  // ---- event handlers ----
  void FormCreate(TComponent* sender);
  void FormActivate(TComponent* sender);
  void FormClose(TComponent* sender, int& action);
  void Timer1Timer(TComponent* sender);
  void JSDialog1ControlClick(TComponent* sender, TCommonButton button, bool& handled);

  // ---- the run's own state (one run of FormCreate) ----
  std::string pleaseCheck;
  std::unique_ptr<TIniFile> settingsFile;
  TDateTime lookupStart = 0;
  int16_t fdhCategory = 0;
  // DH7, DH14, DH28, FH3, FH7, FH28, DD7, DD14, DD28, FD3, FD7, FD28 (DutyLimit:: below)
  std::array<std::string, 12> DutyLimitTexts;
  std::string regnValue;
  bool instValue = false;
  bool ilsValue = false;
  std::string appCondVersion;
  bool pendingPCRecs = false;
  // The flights pending when the flight walk began, each as the values of the
  // fields a pulled flight takes from its app row, with how many records hold
  // it; one is taken out for each app row found among them. No value outside
  // a walk.
  struct TFlightKeyHash {
    size_t operator()(const std::vector<TValue>& flight) const;
  };
  struct THeldFlights {
    std::unordered_map<std::vector<TValue>, int, TFlightKeyHash> counts;
    // The compared fields of nxTable4, looked up by name once per walk.
    std::vector<const TField*> newFlightFields;
    // The fields ppcFRFill reads and writes, in the order it names them, each
    // looked up at its first use in the walk.
    struct TNamedField {
      const TDataSet* dataset;
      const char* name;
      TField* field;
    };
    std::vector<TNamedField> fillFields;
  };
  std::optional<THeldFlights> heldFlights;
  bool frPullFailed = false;
  bool srPullFailed = false;
  // The "Logbook4" records this run's session pull added (ids above after, up to
  // last), while they are still to be confirmed or taken back (run/SimSteps.cpp).
  struct TSimPullRange {
    int64_t after = 0;
    int64_t last = 0;
  };
  std::optional<TSimPullRange> simPullMark;

  // ---- the run's frame (run/RunSequence.cpp) ----
  // The fourteen steps in their fixed order with their edition and run gates.
  static std::vector<TRunStep> DefaultRunSteps();
  std::vector<TRunStep> RunSteps = DefaultRunSteps();
  // The count-failure end, the way a step ends the run: shows the step's
  // message, dismisses the dialog, asks to terminate and raises ERunEnded, so the
  // step's clean-ups run and FormCreate returns; nothing is sent back.
  [[noreturn]] void EndRunOnCountFailure(const std::string& message);

  // ---- settings ----
  void OpenDesktopSettings();
  void ReadDesktopSettings();
  TDateTime tmpStrToDate(const std::string& format, const std::string& dateText);

  // ---- device link ----
  bool startIphoneServer();
  bool SendFileToIphone();
  // Asked by SendFileToIphone just before the chunk that completes the file:
  // from then on the device may hold the rewritten file, so this run's pulled
  // sessions become the desktop's. False withholds the chunk and the send fails.
  virtual bool FileAboutToComplete() noexcept;

  // ---- the steps, in the run's order ----
  void ExchangeConfig();
  void PullFlightRecords();
  void WriteConfig();
  void PushRegistrations();
  void PushAirports();
  void PushPicNames();
  void PushCopilotNames();
  void PushFlightRecords();
  void SyncDutyHours();
  void UpgradeFdpTable();
  void PushFdpTable();
  void PushStudentCodes();
  void SyncSimRecords();
  void PushSimDeviceTypes();
  void FinishRun();
  // The sessions this run pulled: their mark dropped from the desktop database
  // (raises when it cannot be; the id stays held for a take-back), or taken out
  // of "Logbook4" again with the mark (never raises).
  void KeepSimPull();
  void TakeBackSimPull() noexcept;

 private:
  bool ReceiveAppFile();
  // The shape of the five list steps that write a desktop query as an app table.
  void PushList(TnxQuery& query, bool withLookupDate, const std::string& table, const std::string& what);
  void RunSequence();
  void StartFailureEnd();
  void UnforeseenFailureEnd(const std::exception& failure);

 public:

  // ---- the record mapping ----
  void PCOverwitesPPC(uint8_t kind);
  void PPCOverwitesPC(uint8_t kind);
  void CopyPCRecordsToPPC(uint8_t kind);
  void CopyPPCRecordsToPC(uint8_t kind);

  // The field-by-field bodies of the kinds, called by the frame (mapping/Frame.cpp),
  // which does the walking, appending, posting, transactions and guards.
  // Desktop to app: the tests and look-ups before the append (false: no row for
  // this record), then the fields of the row just appended to the kind's buffer.
  virtual bool pcACBefore();  // decides acPT from the register and the weights
  virtual void pcACFill();
  virtual void pcDHFill();
  virtual bool pcFRBefore();
  virtual void pcFRFill();
  virtual void pcFDPFill();
  virtual void pcSRFill();
  // App to desktop, for the current row of DISQLite3UniDirQuery1 (not read-only):
  // the tests before the transaction (false: the row is left out), then the
  // fields of the record that the frame has placed and zero-filled; the frame posts.
  virtual bool ppcFRBefore();
  virtual void ppcFRFill();
  // After the fill, before the post: whether the pending flights already hold
  // this flight (the frame then cancels the record and leaves the row out).
  virtual bool ppcFRHeld();
  // Before the first row of a walk (true) and after its end (false).
  virtual void ppcFRWalk(bool starts);
  virtual void ppcDHFill();
  virtual bool ppcSRBefore();
  virtual void ppcSRFill();

  // The PT flag of the registration being copied, from pcACBefore to pcACFill.
  bool acPT = false;

  // ---- value conversions ----
  std::string MinsToPPCFormat(int32_t minutes);
  std::string NumToStr(int32_t count);
  int32_t StrToNum(const std::string& text);
  int32_t PPCFormatToMins(const std::string& text);
  std::string RemoveNumbers(const std::string& text);
};

// Takes the first blank-separated word off list into word. Only the blank
// (character 32) separates. A list without a blank gives itself whole as the
// word and stays unchanged, so every further call gives the same word again.
void NextToken(std::string& list, std::string& word);
// The minutes of an app duty time under the current time form (MinsFormat):
// hours and minutes rounded, decimal hours truncated; a text that does not
// read as one fails. Simulator session lengths follow it too.
int32_t DutyMinutes(const std::string& text);
// Wraps a month of 0 or less into the previous year and one above 12 into the
// next, once.
void NormaliseMonth(int32_t& month, int32_t& year);
