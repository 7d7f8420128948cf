#pragma once
// The program's own search for the ICU files the database engine asks for.
#include <string>

namespace app {
// The folder of the ICU library the program has loaded (with its closing slash), where
// ICU file names are looked up; empty when none is loaded and they go the usual way.
std::string IcuLibraryFolder();
} // namespace app
