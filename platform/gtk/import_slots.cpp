#include "platform/gtk/import_slots.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>

namespace nurisol::gtk {
namespace {

static_assert(sizeof(void*) == 8, "the import slots are read as those of a 64-bit library");

// The relocations that fill a slot with the address of the symbol alone.
#if defined(__x86_64__)
constexpr unsigned kSlotTypes[] = {R_X86_64_JUMP_SLOT, R_X86_64_GLOB_DAT, R_X86_64_64};
#elif defined(__aarch64__)
constexpr unsigned kSlotTypes[] = {R_AARCH64_JUMP_SLOT, R_AARCH64_GLOB_DAT, R_AARCH64_ABS64};
#else
constexpr unsigned kSlotTypes[] = {0};  // none known here: no import is taken for a slot
#endif

struct Search {
  std::string_view library;
  ElfW(Addr) base = 0;
  const ElfW(Dyn) * dynamic = nullptr;
  bool found = false;
};

std::string_view fileName(const char* path) {
  std::string_view name = path ? path : "";
  auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

int onLoadedObject(dl_phdr_info* info, size_t, void* data) {
  auto& search = *static_cast<Search*>(data);
  if (!fileName(info->dlpi_name).starts_with(search.library)) return 0;
  search.found = true;
  search.base = info->dlpi_addr;
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
      search.dynamic =
          reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
  return 1;
}

struct Tables {
  const ElfW(Sym) * symbols = nullptr;
  const char* names = nullptr;
  const ElfW(Rela) * plt = nullptr;
  size_t pltSize = 0;
  const ElfW(Rela) * data = nullptr;
  size_t dataSize = 0;
  bool rel = false;  // relocations without addends: not read here
};

// The loader may or may not have moved the dynamic section's addresses by the library's base.
Tables tablesOf(const Search& search) {
  auto at = [&](ElfW(Addr) value) { return value < search.base ? value + search.base : value; };
  Tables t;
  for (const ElfW(Dyn)* d = search.dynamic; d->d_tag != DT_NULL; ++d) {
    switch (d->d_tag) {
      case DT_SYMTAB:
        t.symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr));
        break;
      case DT_STRTAB:
        t.names = reinterpret_cast<const char*>(at(d->d_un.d_ptr));
        break;
      case DT_JMPREL:
        t.plt = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr));
        break;
      case DT_PLTRELSZ:
        t.pltSize = d->d_un.d_val;
        break;
      case DT_PLTREL:
        t.rel = t.rel || d->d_un.d_val != DT_RELA;
        break;
      case DT_RELA:
        t.data = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr));
        break;
      case DT_RELASZ:
        t.dataSize = d->d_un.d_val;
        break;
      case DT_REL:
        t.rel = true;
        break;
    }
  }
  return t;
}

bool isSlotType(unsigned type) {
  for (unsigned slotType : kSlotTypes)
    if (type == slotType) return true;
  return false;
}

// Adds the slots of `count` relocations at `relocations`; false when an import of `prefix` is
// reached otherwise than through a slot that holds its address alone.
bool collect(const Tables& t, ElfW(Addr) base, const ElfW(Rela) * relocations, size_t count,
             std::string_view prefix, std::vector<ImportSlot>& out) {
  for (size_t i = 0; relocations && i < count; ++i) {
    const ElfW(Rela)& r = relocations[i];
    size_t symbol = ELF64_R_SYM(r.r_info);
    if (symbol == 0) continue;
    std::string_view name = t.names + t.symbols[symbol].st_name;
    if (!name.starts_with(prefix)) continue;
    if (!isSlotType(ELF64_R_TYPE(r.r_info)) || r.r_addend != 0) return false;
    out.push_back({std::string(name), reinterpret_cast<void**>(base + r.r_offset)});
  }
  return true;
}

// The protection of the mapping that holds `address`, from /proc/self/maps.
std::optional<int> protectionOf(uintptr_t address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    uintptr_t start = 0, end = 0;
    char dash = 0;
    std::string perms;
    fields >> std::hex >> start >> dash >> end >> perms;
    if (address < start || address >= end || perms.size() < 3) continue;
    return (perms[0] == 'r' ? PROT_READ : 0) | (perms[1] == 'w' ? PROT_WRITE : 0) |
           (perms[2] == 'x' ? PROT_EXEC : 0);
  }
  return std::nullopt;
}

// Writes `value` into `slot` and gives what was there; false when the slot is not mapped or
// cannot be made writable.
bool writeSlot(void** slot, void* value, void** before) {
  auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  auto page = reinterpret_cast<uintptr_t>(slot) & ~(pageSize - 1);
  auto protection = protectionOf(page);
  if (!protection || !(*protection & PROT_READ)) return false;
  bool readOnly = !(*protection & PROT_WRITE);
  // Slots the loader made read-only after filling them (RELRO) open for the one write.
  if (readOnly && mprotect(reinterpret_cast<void*>(page), pageSize, *protection | PROT_WRITE) != 0)
    return false;
  *before = __atomic_exchange_n(slot, value, __ATOMIC_SEQ_CST);
  if (readOnly) mprotect(reinterpret_cast<void*>(page), pageSize, *protection);
  return true;
}

}  // namespace

std::optional<std::vector<ImportSlot>> importSlots(std::string_view library,
                                                   std::string_view prefix) {
  Search search{library};
  dl_iterate_phdr(onLoadedObject, &search);
  if (!search.found || !search.dynamic) return std::nullopt;
  Tables t = tablesOf(search);
  if (t.rel || !t.symbols || !t.names) return std::nullopt;
  std::vector<ImportSlot> slots;
  if (!collect(t, search.base, t.plt, t.pltSize / sizeof(ElfW(Rela)), prefix, slots) ||
      !collect(t, search.base, t.data, t.dataSize / sizeof(ElfW(Rela)), prefix, slots))
    return std::nullopt;
  return slots;
}

bool writeSlots(const std::vector<std::pair<void**, void*>>& writes) {
  std::vector<std::pair<void**, void*>> written;  // each slot, and what it held
  for (auto [slot, value] : writes) {
    void* before = nullptr;
    if (!writeSlot(slot, value, &before)) {
      void* ignored = nullptr;
      for (auto it = written.rbegin(); it != written.rend(); ++it)
        writeSlot(it->first, it->second, &ignored);
      return false;
    }
    written.push_back({slot, before});
  }
  return true;
}

}  // namespace nurisol::gtk
