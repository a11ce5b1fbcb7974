# Runs a program to its end under gdb; where it crashes, writes its core to ./core and quits with
# the status the shell would have seen (128 + the signal), as the kernel would have done.
set pagination off
set confirm off
set print thread-events off
set print inferior-events off
handle all nostop noprint pass
handle SIGQUIT SIGILL SIGTRAP SIGABRT SIGBUS SIGFPE SIGSEGV SIGSYS stop print nopass
run
if $_isvoid($_exitcode)
    if $_isvoid($_exitsignal)
        generate-core-file core
        quit 128 + $_siginfo.si_signo
    end
    quit 128 + $_exitsignal
end
quit $_exitcode
