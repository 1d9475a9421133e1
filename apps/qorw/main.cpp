// QorW, the market-analysis terminal. The application object does
// everything; view libraries that land later register their view kinds here,
// before it starts, so the shell does not depend on them.
#include "terminal/shell/app/QorWApp.h"

#include <QApplication>

#include <string>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The command line as one text, as the start-up compares it ("connect",
    // "nodetect").
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    CQorWApp theApp;
    return theApp.Run(line);
}
