/*
 * Passes the command line to runProgram, whose result becomes the exit code.
 */
#include "didarad/src/program.h"

int main(int argc, char** argv)
{
    return didarad::runProgram(argc, argv);
}
