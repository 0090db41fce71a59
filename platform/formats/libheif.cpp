// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/libheif.h"

#include <dlfcn.h>
#include <mutex>

namespace duo {

namespace {

// libheif is opened on first use, not linked: its codecs (libde265, x265, dav1d, aom) are
// large C++ libraries whose start-up allocations would otherwise be made by every run of
// either program, and fail where memory is short before main could say so.
Libheif opened()
{
    Libheif l;
    void* so = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!so) {
        const char* why = dlerror();
        l.failure = why ? QString::fromLocal8Bit(why) : QStringLiteral("libheif.so.1 was not found");
        return l;
    }
    bool all = true;
#define DUO_LIBHEIF_RESOLVE(n)                                                                                         \
    l.n = reinterpret_cast<decltype(l.n)>(dlsym(so, "heif_" #n));                                                      \
    all = all && l.n != nullptr;
    DUO_LIBHEIF_FUNCTIONS(DUO_LIBHEIF_RESOLVE)
#undef DUO_LIBHEIF_RESOLVE
    if (!all) {
        l.failure = QStringLiteral("libheif.so.1 lacks functions of version 1.15");
        return l;
    }
    l.init(nullptr);
    l.loaded = true;
    return l;
}

} // namespace

const Libheif& libheif()
{
    static std::once_flag once;
    static Libheif table;
    std::call_once(once, [] { table = opened(); });
    return table;
}

} // namespace duo
