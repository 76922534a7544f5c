// Options of `zelk repl`: only the help flags; everything else goes to the
// debugger.
include "llvm/Option/OptParser.td"

def grp_common : OptionGroup<"Common options">;

def help_hidden : Flag<["--", "-"], "help-hidden">, Group<grp_common>,
  HelpText<"Displays help for hidden options.">;
def help : Flag<["--", "-"], "help">, Group<grp_common>,
  HelpText<"Displays help information.">;
def h : Flag<["-"], "h">, Group<grp_common>, Alias<help>;
