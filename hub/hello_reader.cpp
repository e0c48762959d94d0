#include "hub/hello_reader.h"

#include <algorithm>

HelloVerdict HelloReader::take(std::string_view bytes, std::size_t longest) {
    const std::size_t room = longest + 1 - std::min(bytes_.size(), longest);
    bytes_.append(bytes.substr(0, room));
    return judge_hello(bytes_, longest);
}

void HelloReader::discard() {
    bytes_.clear();
    bytes_.shrink_to_fit();
}
