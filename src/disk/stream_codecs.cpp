// The compressed formats this build reads: each needs its library, found
// when the program was configured; a format without it says so.

#include <cstring>

#include "disk/compressed_disk.h"

#ifdef VESKA_HAVE_ZLIB
std::unique_ptr<StreamCodec> makeGzipCodec(ByteSource& source, std::string& why);
#endif
#ifdef VESKA_HAVE_LZMA
std::unique_ptr<StreamCodec> makeXzCodec(ByteSource& source, std::string& why);
#endif
#ifdef VESKA_HAVE_ZSTD
std::unique_ptr<StreamCodec> makeZstdCodec(ByteSource& source, std::string& why);
#endif
#ifdef VESKA_HAVE_BZIP2
std::unique_ptr<StreamCodec> makeBzip2Codec(ByteSource& source, std::string& why);
#endif

// True means only that a maker for the format is built in and was called: codec then holds
// whatever it returned, so test codec as well. On false, codec and why are left as they were.
bool makeStreamCodec(const char* format, ByteSource& source, std::unique_ptr<StreamCodec>& codec,
                     std::string& why) {
    // With none of the library macros defined no branch uses this, hence the attribute. The match
    // is exact, case included.
    [[maybe_unused]] auto is = [&](const char* name) { return std::strcmp(format, name) == 0; };
#ifdef VESKA_HAVE_ZLIB
    if (is("gzip")) {
        codec = makeGzipCodec(source, why);
        return true;
    }
#endif
#ifdef VESKA_HAVE_LZMA
    if (is("xz")) {
        codec = makeXzCodec(source, why);
        return true;
    }
#endif
#ifdef VESKA_HAVE_ZSTD
    if (is("zstd")) {
        codec = makeZstdCodec(source, why);
        return true;
    }
#endif
#ifdef VESKA_HAVE_BZIP2
    if (is("bzip2")) {
        codec = makeBzip2Codec(source, why);
        return true;
    }
#endif
    // Also the answer for a format whose library was left out; from here it looks the same as an
    // unknown name.
    return false;
}
