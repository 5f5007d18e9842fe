/*
 * Hands control to Program::Main and exits with 0 once it returns.
 */
#include "Program.h"

int main()
{
    Program::Main();
    return 0;
}
