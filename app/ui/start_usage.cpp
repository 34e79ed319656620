#include "app/ui/start_usage.h"

namespace quillet::ui {

QString UsageLine() {
    return QStringLiteral("usage: Quillet [-i ADAPTER] [-r FILE.cap] [FILE]");
}

QString FullUsage() {
    return UsageLine() +
           QStringLiteral("\n"
                          "       Quillet --version | --help | -h\n"
                          "\n"
                          "Captures the frames an adapter receives and shows them in a list.\n"
                          "\n"
                          "  -i ADAPTER  capture from ADAPTER for this run, as if chosen in the "
                          "adapter\n"
                          "              dialog; '-' (standard input) or a FIFO takes a "
                          "capture stream\n"
                          "  -r FILE     play FILE (pcap or pcapng) back as a replay adapter "
                          "and capture\n"
                          "              from it\n"
                          "  FILE        open FILE (pcap or pcapng) in the window; no capture "
                          "starts\n"
                          "  --          ends the options (a file name may begin with '-')\n"
                          "  --version   print the version and exit\n"
                          "  -h, --help  print this text and exit\n"
                          "\n"
                          "While a window runs, a later start with FILE, -r or -i hands it to "
                          "that window.\n"
                          "See Quillet(1) for the keys and the settings.\n");
}

} // namespace quillet::ui
