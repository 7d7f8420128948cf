#pragma once
// GMime started once for the whole program, with the fallback character sets of received
// headers (windows-1251, then koi8-r, after UTF-8).
namespace platform {
void EnsureMimeInit();
}
