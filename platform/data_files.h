// Where a program finds its data files (the background pictures): the working
// directory first, as the programs have always read them, then the folder the
// suite was installed into, so that a program started from a desktop menu
// shows its picture too.
#pragma once

#include <string>

// The folder named by the environment variable TINTLIMB_DATA_DIR when it is
// set and not empty (scripts/run.sh points it at the source tree's assets/),
// else the folder `cmake --install` puts the pictures in, as configured at
// build time.
const char* installed_data_dir();

// name itself when it can be read from the working directory, else
// data_dir/name when that can be read, else name (whose loading then fails as
// it always did, leaving the default background).
std::string locate_data_file(const std::string& name, const std::string& data_dir = installed_data_dir());
