#ifndef APP_SPECTRUMTEXTREADER_H
#define APP_SPECTRUMTEXTREADER_H

// The spectrum text file (*.csv). Line 1 only chooses the separator: ':'
// when it holds a colon, else ',' when it holds a comma, else a blank.
// - ':' or ',': every later line holds blank-separated tokens "m/z:intensity"
//   (only the blank separates; a tab does not). Both sides must be complete
//   decimal numbers ('.' as decimal point whatever the locale); a pair is
//   kept only when its intensity is above 0, truncated toward zero
//   ("43:12.9" gives 12, "43:0.5" gives 0, "43:-5" is skipped).
// - blank: the rest is a stream of numbers separated by any white space,
//   read alternately as m/z and intensity up to the first text that is no
//   number; every complete pair is kept ("41 120 42" gives one pair).
// Lines may end in LF or CR LF. Each token of the ':' and ',' forms is
// echoed to standard output.
//
// A token without the separator, a side that is not a number, an m/z
// beyond the float range and a kept intensity beyond the 32-bit range
// abandon the whole file with gcms::ParserException naming the line and the
// token; nothing is returned then.

#include <QString>

#include <istream>
#include <vector>

// Pairs in file order; `intensities` and `ions` are replaced only on success.
void readSpectrumText(std::istream& in, std::vector<int>& intensities, std::vector<float>& ions);

// The file at `path` (converted with QFile::encodeName). A file that cannot
// be opened or read throws gcms::IOException naming the cause.
void readSpectrumFile(const QString& path, std::vector<int>& intensities, std::vector<float>& ions);

#endif
