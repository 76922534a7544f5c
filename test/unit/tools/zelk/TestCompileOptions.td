// A command table with exactly the shared compile options.
include "ZADO/tools/zelk/SharedCompileOptions.td"
