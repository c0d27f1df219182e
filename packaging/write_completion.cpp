// Writes the bash completion of booth, booth-record or booth-hall, from their option table, at build time.
#include "app/OptionTable.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

int main(int argc, char** argv)
{
    std::optional<Program> program;
    for (const Program candidate : {Program::Booth, Program::BoothRecord, Program::BoothHall})
        if (argc == 3 && std::strcmp(argv[1], ProgramName(candidate)) == 0)
            program = candidate;
    if (!program) {
        std::fputs("usage: write_completion booth|booth-record|booth-hall FILE\n", stderr);
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << BashCompletion(*program);
    out.close();
    if (!out) {
        std::fprintf(stderr, "write_completion: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
