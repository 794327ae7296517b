#include "app/startup.h"
#include "devhost/devhost.h"

// The program as shipped, on a host that needs the stand-ins.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    orvalin::devhost::install();
    return orvalin::startOrvalin(instance);
}
