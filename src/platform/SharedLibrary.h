#pragma once
// A library opened on its first use rather than with the program, so that every start
// does not map and relocate what only one action needs. It stays loaded to the end.
#include <QString>

#include <initializer_list>

namespace platform {

class SharedLibrary {
public:
    // Opens the first of the file names that loads; title names the library in messages.
    SharedLibrary(std::initializer_list<const char*> fileNames, const QString& title);

    bool isOpen() const { return m_handle != nullptr; }
    // Why the library or one of its functions is not there, in the user's words.
    const QString& failure() const { return m_failure; }

    // False, with failure() set, when the library lacks the function.
    template <typename F> bool resolve(const char* name, F& target)
    {
        target = reinterpret_cast<F>(symbol(name));
        return target != nullptr;
    }

private:
    void* symbol(const char* name);

    void* m_handle = nullptr;
    QString m_title;
    QString m_failure;
};

} // namespace platform
