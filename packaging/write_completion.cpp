// Writes the bash completion of booth or booth-record, from their option table, at build time.
#include "app/OptionTable.h"

#include <cstdio>
#include <cstring>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "booth") != 0 && std::strcmp(argv[1], "booth-record") != 0)) {
        std::fputs("usage: write_completion booth|booth-record FILE\n", stderr);
        return 2;
    }
    const Program program = std::strcmp(argv[1], "booth") == 0 ? Program::Booth : Program::BoothRecord;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << BashCompletion(program);
    out.close();
    if (!out) {
        std::fprintf(stderr, "write_completion: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
