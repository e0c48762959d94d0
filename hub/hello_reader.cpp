#include "hub/hello_reader.h"

HelloVerdict HelloReader::take(std::string_view bytes, std::size_t longest) {
    const std::size_t kept = longest + 1;  // one byte past the longest is enough to refuse
    if (bytes_.size() < kept) bytes_.append(bytes.substr(0, kept - bytes_.size()));
    return judge_hello(bytes_, longest);
}

void HelloReader::discard() {
    bytes_.clear();
    bytes_.shrink_to_fit();
}
