// Vaskoro allocates with jemalloc (linked into the program). A scan builds a tree of a million
// small nodes at once and keeps it; on transparent huge pages that takes a fraction of the
// page faults and heap growth that glibc's allocator needs for it.
//
// jemalloc reads this variable once, at its first allocation; MALLOC_CONF still overrides it.
extern "C" {
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the name and type are jemalloc's
const char* malloc_conf = "thp:always,metadata_thp:always";
}
