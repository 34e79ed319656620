// The NDIS layer is a platform service: once loaded it stays for the life of the
// process. A program that reaches it only through the driver (quillet-cli) must not
// lose it, with its adapters and bindings, when the driver is unloaded.

#include "platform/ndis/ndis_start.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

namespace quillet {
namespace {

struct Search {
    ElfW(Addr) base = 0;
    bool found = false;
    bool nodelete = false;
};

int InspectObject(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<Search*>(data);
    if (info->dlpi_addr != search->base)
        return 0;
    search->found = true;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_DYNAMIC)
            continue;
        const auto* dyn =
            reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        for (; dyn->d_tag != DT_NULL; ++dyn) {
            if (dyn->d_tag == DT_FLAGS_1 && (dyn->d_un.d_val & DF_1_NODELETE) != 0)
                search->nodelete = true;
        }
    }
    return 1;
}

TEST(NdisLibrary, StaysLoadedWhenTheDriverThatBroughtItIsUnloaded) {
    Dl_info where{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&NdisStarted), &where), 0);
    Search search;
    search.base = reinterpret_cast<ElfW(Addr)>(where.dli_fbase);
    dl_iterate_phdr(&InspectObject, &search);
    ASSERT_TRUE(search.found) << where.dli_fname;
    EXPECT_TRUE(search.nodelete) << where.dli_fname << " can be unloaded";
}

} // namespace
} // namespace quillet
