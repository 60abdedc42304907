// The program's version information: the product version comes from the build.
#pragma once

#include <string>

enum TRzVersionInfoField { vifProductVersion, vifFileVersion };

class TRzVersionInfo {
 public:
  std::string GetVersionString(TRzVersionInfoField field) const {
    (void)field;
#ifdef CONDUIT_PRODUCT_VERSION
    return CONDUIT_PRODUCT_VERSION;
#else
    return "";
#endif
  }
};
