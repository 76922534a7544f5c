// The options that `zelk` itself understands as its first argument.
include "llvm/Option/OptParser.td"

def grp_cache : OptionGroup<"Cache management options">;
def grp_common : OptionGroup<"Common options">;
def grp_diagnostic : OptionGroup<"Diagnostic options">;

def clear_cache : Flag<["--", "-"], "clear-cache">, Group<grp_cache>,
  HelpText<"Removes the Zelk compile cache (.zelk_cache) after confirmation. Pass '-f' / '--force' to skip the confirmation prompt.">;
def help_hidden : Flag<["--", "-"], "help-hidden">, Group<grp_common>,
  HelpText<"Displays help for hidden options.">;
def help : Flag<["--", "-"], "help">, Group<grp_common>,
  HelpText<"Displays help information.">;
def h : Flag<["-"], "h">, Group<grp_common>, Alias<help>;
def print_cache_location : Flag<["--", "-"], "print-cache-location">,
  Group<grp_cache>,
  HelpText<"Prints the Zelk compile cache (.zelk_cache) location and exits.">;
def version : Flag<["--", "-"], "version">, Group<grp_diagnostic>,
  HelpText<"Prints the Zelk version and exits.">;
def v : Flag<["-"], "v">, Group<grp_diagnostic>, Alias<version>;
