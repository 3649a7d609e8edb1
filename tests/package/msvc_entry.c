/* Process entry for a host linked without a C run-time start-up: msvcrt.dll sets
   itself up when it is loaded, and exit() flushes stdout before the process ends. */
int main(void);
__declspec(dllimport) void __cdecl exit(int status);

void __cdecl mainCRTStartup(void)
{
    exit(main());
}
