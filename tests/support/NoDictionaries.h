#pragma once
// The computer without the dictionaries of hunspell while it lives: the words are looked up in an
// empty folder, as where hunspell-uk, hunspell-ru and hunspell-be are not installed.
#include "platform/text/Lexicon.h"

#include "support/TempDir.h"

namespace testsupport {

class NoDictionariesScope {
public:
    NoDictionariesScope() { platform::LookForDictionariesIn({m_empty.path()}); }
    ~NoDictionariesScope() { platform::LookForDictionariesIn({}); }
    NoDictionariesScope(const NoDictionariesScope&) = delete;
    NoDictionariesScope& operator=(const NoDictionariesScope&) = delete;

private:
    TempDir m_empty;
};

} // namespace testsupport
