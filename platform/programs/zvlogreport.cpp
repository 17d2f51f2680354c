// Stand-in of the log reporter: it uploads nothing, it only records each start so that the client's
// hand-off can be checked. Every start appends one line to the file named by ZVLOGREPORT_RECORD, or to
// "ZvLogReport.calls" beside the program: the number of arguments, then each argument, separated by tabs.
#include "startrecord.h"

int main(int argc, char** argv) {
    return zvprograms::appendStartRecord("ZVLOGREPORT_RECORD", "ZvLogReport.calls",
                                         zvprograms::argumentLine(argc, argv) + "\n")
               ? 0
               : 1;
}
