/*
 * Opens a library through dlopen and looks up its functions, keeping a message for the user when
 * either step fails.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> fileNames, const QString& title) : m_title(title)
{
    for (const char* name : fileNames)
        if ((m_handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))) return;
    // Reached when no name loads; dlerror then describes the last one tried.
    m_failure = QStringLiteral("Бібліотеку %1 не знайдено: %2").arg(m_title, QString::fromLocal8Bit(::dlerror()));
}

void* SharedLibrary::symbol(const char* name)
{
    // Leaves the constructor's failure text in place.
    if (!m_handle) return nullptr;
    ::dlerror();
    void* address = ::dlsym(m_handle, name);
    if (!address)
        m_failure = QStringLiteral("Бібліотека %1 неповна: %2").arg(m_title, QString::fromLocal8Bit(::dlerror()));
    return address;
}

} // namespace platform
