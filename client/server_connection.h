// The client's start-up up to the open connection: the address the user
// types, and a connection to the first of its addresses that answers.
#pragma once

#include <istream>
#include <string>

#include "platform/console.h"
#include "platform/net.h"

// One whitespace-delimited word, as a text stream extracts a string: leading
// blank lines are skipped and the rest of the line stays unread. Input that
// ends before any word leaves "localhost".
std::string read_host_name(std::istream& in);

struct ServerConnection {
    int connect_socket;  // kInvalidSocket when no connection was made
    int exit_status;     // 1 on failure (its line has been printed)
};

// Resolves host_name (any address family, TCP) and tries every address in the
// order given until one connects; a refused attempt is silent. Prints
// "Unable to connect to server!" when none does.
ServerConnection connect_to_server(Console& console, const std::string& host_name,
                                   const char* port = kArmLinkPort);
