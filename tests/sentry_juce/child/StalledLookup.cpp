// Preloaded into the crash-report child by the tests (LD_PRELOAD): looking up
// the name "stalled-lookup.invalid" hangs, as a lookup does whose name servers
// never answer, for longer than any crash report may take. Every other name is
// looked up as usual.

#include <cstring>
#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

extern "C" int getaddrinfo (const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (node != nullptr && std::strcmp (node, "stalled-lookup.invalid") == 0)
    {
        ::sleep (600);
        return EAI_AGAIN;
    }

    using Lookup = int (*) (const char*, const char*, const addrinfo*, addrinfo**);
    static const auto next = reinterpret_cast<Lookup> (dlsym (RTLD_NEXT, "getaddrinfo"));
    return next != nullptr ? next (node, service, hints, result) : EAI_SYSTEM;
}
