// The desktop settings: the product's settings file, read in two pieces (before
// the progress dialog and after the app's file has arrived), and the date
// parses the lookup date needs. The program never writes the file.
#include <memory>
#include <utility>

#include "forms/FormMain.h"
#include "startup/RunState.h"

namespace {

const char* const kSettings = "settings";
const char* const kRegistration = "registration";

// Puts the process-wide short date format and date separator back on every
// way out of a scope.
class DateFormatKeeper {
 public:
  DateFormatKeeper() : format_(LocaleShortDateFormat()), separator_(LocaleDateSeparator()) {}
  ~DateFormatKeeper() {
    LocaleShortDateFormat() = std::move(format_);
    LocaleDateSeparator() = separator_;
  }
  DateFormatKeeper(const DateFormatKeeper&) = delete;
  DateFormatKeeper& operator=(const DateFormatKeeper&) = delete;

 private:
  std::string format_;
  char separator_;
};

// The words 1 to count of a limit list (index 0 unused).
std::array<std::string, 8> ListWords(const TIniFile& file, const char* key, int count) {
  std::string list = file.ReadIniString(kSettings, key, "0");
  std::array<std::string, 8> words;
  for (int n = 1; n <= count; ++n) NextToken(list, words[static_cast<size_t>(n)]);
  return words;
}

}  // namespace

void NextToken(std::string& list, std::string& word) {
  size_t blank = list.find(' ');
  if (blank == std::string::npos) {
    word = list;
    return;
  }
  word = list.substr(0, blank);
  list.erase(0, blank + 1);
}

void TFormMain::OpenDesktopSettings() {
  LocaleLongTimeFormat() = "hh:nn";
  std::string path = DataFolder;
  if (path.empty() || path.back() != '/') path += '/';
  path += IsPro ? "TavrnPro.ini" : "Tavrin.ini";
  settingsFile = std::make_unique<TIniFile>(path);
  // The desktop product's three-letter month form cannot be read back as
  // numbers; the run uses month, day and a four-digit year instead.
  if (LocaleShortDateFormat() == "dd-MMM-yy") {
    LocaleShortDateFormat() = "mm/dd/yyyy";
    LocaleDateSeparator() = '/';
  }
  LinkUserName = settingsFile->ReadIniString(kRegistration, "UserName", "");
}

void TFormMain::ReadDesktopSettings() {
  // Taken over here, so the file is released on every way out.
  std::unique_ptr<TIniFile> file = std::move(settingsFile);
  if (!file) file = std::make_unique<TIniFile>(std::string());  // never opened: every key its default

  MinsFormat = file->ReadIniBool(kSettings, "mins", false);
  regnValue = file->ReadIniString(kSettings, "regn", "");
  if (!IsPro) return;

  using namespace DutyLimit;
  std::array<std::string, 12>& t = DutyLimitTexts;
  t = {"", "0", "", "0", "0", "", "7", "14", "28", "3", "7", "28"};
  instValue = file->ReadIniBool(kSettings, "inst", false);
  ilsValue = file->ReadIniBool(kSettings, "ils", false);
  fdhCategory = static_cast<int16_t>(static_cast<uint16_t>(file->ReadIniInteger(kSettings, "fdhcat", 0) & 0xFFFF));

  if (fdhCategory == 4) {
    auto w = ListWords(*file, "Idfdays", 5);
    t[FD28] = w[2]; t[DD28] = w[3]; t[DD14] = w[4]; t[DD7] = w[5];
  }
  switch (fdhCategory) {
    case 0: {
      auto w = ListWords(*file, "ukfxw", 5);
      t[FH28] = w[2]; t[DH28] = w[3]; t[DH14] = w[4]; t[DH7] = w[5];
      break;
    }
    case 1: {
      auto w = ListWords(*file, "ukrty", 7);
      t[FH28] = w[3]; t[FH7] = w[4]; t[FH3] = w[5]; t[DH28] = w[6]; t[DH7] = w[7];
      break;
    }
    case 2:
    case 3: {
      if (fdhCategory == 2) {
        auto us = ListWords(*file, "usscd", 3);
        t[FH28] = us[2]; t[FH7] = us[3];
      } else {
        auto us = ListWords(*file, "ususcd", 3);
        t[FH28] = us[3];
      }
      auto w = ListWords(*file, "ukfxw", 5);
      t[DH28] = w[3]; t[DH14] = w[4]; t[DH7] = w[5];
      break;
    }
    case 4: {
      auto w = ListWords(*file, "Idfhrs", 5);
      t[FH28] = w[2]; t[DH28] = w[3]; t[DH14] = w[4]; t[DH7] = w[5];
      break;
    }
    case 5: {
      auto w = ListWords(*file, "easafxw", 6);
      t[FH28] = w[3]; t[DH28] = w[4]; t[DH14] = w[5]; t[DH7] = w[6];
      break;
    }
    default:  // no list belongs to any other category
      break;
  }

  std::string dateFormat = file->ReadIniString(kSettings, "DateFormat", LocaleShortDateFormat());
  std::string firstDate = file->ReadIniString(kSettings, "firstdate", "");
  std::string lookupDate = file->ReadIniString(kSettings, "lookupdate", firstDate);
  lookupStart = dateFormat == LocaleShortDateFormat() ? ParseShortDate(lookupDate) : tmpStrToDate(dateFormat, lookupDate);

  ApproachType1 = file->ReadIniString(kSettings, "AppType1", "SRA");
  ApproachType2 = file->ReadIniString(kSettings, "AppType2", "PAR");
  ApproachType3 = file->ReadIniString(kSettings, "AppType3", "GPS");
  ApproachNames[6] = ApproachType1;
  ApproachNames[7] = ApproachType2;
  ApproachNames[8] = ApproachType3;
}

TDateTime TFormMain::tmpStrToDate(const std::string& format, const std::string& dateText) {
  DateFormatKeeper keep;
  LocaleShortDateFormat() = format;
  // The separator goes by this fixed order, not by where it stands in the format.
  if (format.find('-') != std::string::npos) LocaleDateSeparator() = '-';
  else if (format.find('/') != std::string::npos) LocaleDateSeparator() = '/';
  else if (format.find('.') != std::string::npos) LocaleDateSeparator() = '.';
  else throw EConvertError("Unrecognized date separator");
  return ParseShortDate(dateText);
}
