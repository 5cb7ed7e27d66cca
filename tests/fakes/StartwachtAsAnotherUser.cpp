// Startwacht as it runs under another account in the user's session (a
// standard user's "Als Administrator ausführen" with an administrator's
// password): its token names another user and is elevated, and that
// account's normal start is not redirected. Built for the tests alone.
#include <windows.h>

#include "app/Identity.h"
#include "app/Program.h"
#include "framework/SystemLibraries.h"

namespace {

// As the program's own first step, right after kernel32 and msvcrt are
// loaded.
void NTAPI FirstOfAll(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_PROCESS_ATTACH) sw::LoadLibrariesFromSystemOnly();
}

__attribute__((used, section(".CRT$XLB"))) const PIMAGE_TLS_CALLBACK firstOfAll = FirstOfAll;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    sw::SetTokenFactsLookup([] {
        sw::TTokenFacts facts = sw::SystemTokenFacts();
        facts.user = "S-1-5-21-1004336348-1177238915-682003330-500";
        facts.elevation = sw::TElevation::Full;
        facts.normalStartRedirected = false;
        return facts;
    });
    return sw::RunStartwacht();
}
