#pragma once

// The hand-over file: a PNG in the temporary folder that carries the
// editor's layer to mattora and the edited picture back.

#include <cstdint>
#include <functional>
#include <string>

#include "pluginstate.h"

namespace mattoraplug {

constexpr const char* kHandOverPrefix = "Mattora";
constexpr const char* kHandOverSuffix = "mtrplugtmp";
constexpr int kMaxHandOverNameDraws = 5;

// Turns a model name into a drawn one: every '%' a random lowercase
// hexadecimal digit.
using NameDrawer = std::function<std::string(const std::string& model)>;

// A fresh path in the temporary folder: prefix, four groups of four random
// hexadecimal digits each after a '-', '.', suffix. Names that exist are
// drawn again, at most five draws in all. An empty `draw` uses the system's
// cryptographic random source.
std::string exchangeFilePath(const std::string& prefix, const std::string& suffix, const NameDrawer& draw = {});

// Replaces the random names of the hand-over file, for tests; empty
// restores them.
void setHandOverNameDrawer(NameDrawer draw);

// Makes the hand-over path, asks the editor for its layer and writes it as
// PNG, colour un-matted from white.
void SavePngFile();

// Reads the picture mattora sent back and writes it into the editor's
// output, re-matted on white, within the selection.
void LoadPngFile();

// Whether the hand-over file is there, and whether it was written after the
// time recorded when the plug-in wrote it (whole seconds). Both throw the
// file system's error when it cannot answer; the second also when the file
// is gone.
bool exchangeFileExists();
bool exchangeFileModified();

// The hand-over file's last-write time in whole seconds since 1970.
int64_t exchangeFileWriteTime();

// The hand-over file's stamp (an empty one when it cannot be read), and
// whether the file now differs from the stamp recorded when the plug-in
// wrote it: rewritten, even within the same second, or replaced.
HandOverStamp exchangeFileStamp();
bool exchangeFileRewritten();

}  // namespace mattoraplug
