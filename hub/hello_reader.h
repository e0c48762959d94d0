// The bytes a peer sends before it is a viewer: a hello, gathered as it
// arrives and judged at every piece. Viewers and refused peers read it alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "wire/viewer_stream.h"

class HelloReader {
public:
    // Adds what arrived and judges the hello so far, one of at most longest
    // bytes. Only one byte past that is kept, as that is enough to refuse it.
    HelloVerdict take(std::string_view bytes, std::size_t longest);
    bool begun() const { return !bytes_.empty(); }
    // The version an accepted hello names.
    int version() const { return hello_version(bytes_); }
    // Forgets the hello and gives back its memory.
    void discard();
    std::size_t bytes_held() const { return bytes_.capacity(); }

private:
    std::string bytes_;
};
