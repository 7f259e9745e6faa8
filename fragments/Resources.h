#ifndef FRAGMENTS_RESOURCES_H
#define FRAGMENTS_RESOURCES_H

#include <string>

// Resources compiled into a static library load empty unless registered
// explicitly; every reader of the embedded tables calls this first.
void initFragmentResources();

// Reads an embedded table (":/isotopes.csv", ...) as Latin-1 text. Returns
// false when it cannot be opened.
bool readEmbeddedTable(const char* path, std::string& text);

// The table's text; when it cannot be opened, `missingNote` goes to standard
// output as one line and the text is empty, so the caller goes on without it.
std::string embeddedTableText(const char* path, const std::string& missingNote);

#endif
