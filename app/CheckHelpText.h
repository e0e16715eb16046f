#pragma once

// What --help shows below the options. The manual page is made from --help,
// so this is also its text on importing, its exit status and its files; the
// indentation is what help2man reads as tagged paragraphs.
inline constexpr char kHelpFooter[] =
    "Import:\n"
    "  The first row names the columns, in any case: Site and Link are required,\n"
    "  Interval (hours, 0 to 4294967295, default 12) and Enabled (YES/NO, true/false,\n"
    "  1/0, default YES) optional, others ignored. Fields may be quoted; rows end in\n"
    "  LF or CR LF. A row whose site and link the list already holds is skipped. A bad\n"
    "  row fails the whole import with a message naming its line; nothing is written.\n"
    "\n"
    "Evidence:\n"
    "  JSON objects carry \"evidence\": the HTTP status, how the transfer ended, the\n"
    "  bytes and seconds, the deciding anchor, a near miss and robots and rel\n"
    "  signals. CSV adds the columns HTTP and Evidence; --explain prints the evidence\n"
    "  in words under each verdict of the text format.\n"
    "\n"
    "Exit status:\n"
    "  0  every verdict is OK, or the import or export succeeded\n"
    "  1  a verdict is not OK (No Follow, Not Found, HTTP Error or Server Error);\n"
    "     with --changes, a page that showed the link at its last recorded check\n"
    "     no longer does\n"
    "  2  wrong options; the list file is missing, unreadable or cannot be written;\n"
    "     or a bad row in an import\n"
    "  130  interrupted with Ctrl+C while checking a list; the entries that had\n"
    "       finished were printed\n"
    "\n"
    "Files:\n"
    "  $XDG_DATA_HOME/Veltrane/tessarin.xml\n"
    "                              Your list (XDG_DATA_HOME is by default\n"
    "                              ~/.local/share): read by the checks and\n"
    "                              --export, written by --import, which creates\n"
    "                              it when missing\n"
    "  $XDG_DATA_HOME/Veltrane/history.sqlite\n"
    "                              The checks recorded by every run that was not\n"
    "                              told --no-history, and by the window\n";
