#pragma once
// libcurl as the program reaches it: loaded on the first request rather than with the
// program, since it brings some twenty libraries (TLS, Kerberos, LDAP) that every start
// would otherwise map and relocate. One table of its functions for HTTP, SMTP and POP3.
#include <curl/curl.h>

#include <QString>

namespace net {

struct CurlApi {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    void (*easyReset)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    QString failure;   // why the library is not there
};

// The table, loaded once; easyInit is null (and failure says why) when it could not be.
const CurlApi& curlApi();

} // namespace net
