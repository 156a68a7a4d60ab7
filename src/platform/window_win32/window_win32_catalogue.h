// The English texts of the window, as a table generated at build time from
// the Qt build's catalogue (src/gui/translations/pulsegen_en.ts, through
// catalogue.py), so that there is one catalogue for both systems. Internal
// to the Win32 window backend.
#pragma once

namespace platform::win32 {

// One message: UTF-8 texts. A message with a count has two forms, English's
// singular (a count of 1) and plural; any other has one.
struct CatalogueEntry {
  const char* context;
  const char* source;  // the program's own (Russian) text
  const char* forms[2];
  int formCount;
};

extern const CatalogueEntry kCatalogue[];
extern const int kCatalogueSize;

}  // namespace platform::win32
