// Options of `zelk run`: the shared compile options alone (no output).
include "ZADO/tools/zelk/SharedCompileOptions.td"
