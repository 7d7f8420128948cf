// The embedded database engine finds its ICU library by trying the file names of every
// ICU version it knows, two hundred and more, before it comes to the installed one; each
// miss searches every library folder, together some 40 ms of every start. Qt has loaded
// the installed ICU already, so an ICU file name is looked up in that library's folder
// only: the installed files load as always, a missing one fails at once with the loader's
// own message. Every other name goes the loader's usual way.
#include "IcuSearch.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

using DlOpenFunction = void* (*)(const char*, int);

bool icuFileName(const char* name)
{
    return std::strncmp(name, "libicuuc.so.", 12) == 0 || std::strncmp(name, "libicui18n.so.", 14) == 0;
}

// The folder of the loaded ICU, with its slash; empty when none is loaded.
std::string loadedIcuFolder()
{
    std::string folder;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const char* slash = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
            if (!slash || std::strncmp(slash + 1, "libicuuc.so.", 12) != 0) return 0;
            static_cast<std::string*>(data)->assign(info->dlpi_name, slash + 1);
            return 1;
        },
        &folder);
    return folder;
}

const std::string& icuFolder()
{
    static const std::string folder = loadedIcuFolder();
    return folder;
}

} // namespace

namespace app {

std::string IcuLibraryFolder() { return icuFolder(); }

} // namespace app

// Takes the place of the C library's dlopen for the whole program; the tail call keeps the
// caller's own search path for the names passed on.
extern "C" __attribute__((visibility("default"), optimize("optimize-sibling-calls"))) void* dlopen(const char* file,
                                                                                                  int mode)
{
    static const auto next = reinterpret_cast<DlOpenFunction>(::dlsym(RTLD_NEXT, "dlopen"));
    if (file && icuFileName(file) && !icuFolder().empty()) return next((icuFolder() + file).c_str(), mode);
    return next(file, mode);
}
