// The switches and usage of each built-in. A switch list is a string of letters; a letter
// followed by ':' takes a value ("/A:H", "/AH", "/O-D"), and a list starting with '-' also
// takes each letter negated ("/-Y").
#include "machine/interpreter/command_help.h"

#include <array>

#include "machine/dos/dos_path.h"
#include "machine/interpreter/builtin_commands.h"

namespace dos {

namespace {

struct command_help {
    std::string_view names;  // blank-separated
    const char* switches;    // nullptr: the text is the command's own, only a bare "/?" is help
    std::string_view usage;  // lines separated by '\n'
};

constexpr std::array<command_help, 35> helps = {{
    {"CD CHDIR", "",
     "Shows the name of the current directory or changes it.\n\n"
     "CHDIR [drive:][path]\nCHDIR[..]\nCD [drive:][path]\nCD[..]\n\n"
     "  ..   Goes up to the parent directory.\n\n"
     "CD drive: alone shows that drive's current directory; CD alone, the current drive's."},
    {"COPY", "-ABVY",
     "Copies one or more files to another place.\n\n"
     "COPY [/A | /B] source [/A | /B] [+ source [/A | /B] [+ ...]] [destination\n"
     "  [/A | /B]] [/V] [/Y | /-Y]\n\n"
     "  source       Names the file or files to copy.\n"
     "  /A           Takes the file as text (it ends at a Ctrl-Z).\n"
     "  /B           Takes the file as binary (every byte).\n"
     "  destination  Names the folder or the file name of the new files.\n"
     "  /V           Checks that new files are written correctly.\n"
     "  /Y           Replaces an existing file without asking.\n"
     "  /-Y          The same here: this machine never asks.\n\n"
     "To join files, name one file as destination and several as source, with\n"
     "wildcards or in the form file1+file2+file3; joined files are text unless /B is\n"
     "given, a single copy is binary."},
    {"SUBST", "D",
     "Lets a drive letter stand for a path.\n\n"
     "SUBST [drive1: [drive2:]path]\nSUBST drive1: /D\n\n"
     "  drive1:        The drive that is to stand for the path.\n"
     "  [drive2:]path  The drive and path it stands for.\n"
     "  /D             Removes the drive's substitution.\n\n"
     "SUBST alone lists the drives substituted now."},
    {"DELTREE", "Y",
     "Deletes a directory and all the subdirectories and files in it.\n\n"
     "DELTREE [/Y] [drive:]path [[drive:]path[...]]\n\n"
     "  /Y              Deletes without asking first.\n"
     "  [drive:]path    The name of the directory to delete.\n\n"
     "DELTREE deletes every file of the directory, hidden, system and read-only alike."},
    {"MD MKDIR", "", "Makes a directory.\n\nMKDIR [drive:]path\nMD [drive:]path"},
    {"RD RMDIR", "", "Removes an empty directory.\n\nRMDIR [drive:]path\nRD [drive:]path"},
    {"DEL ERASE", "P",
     "Deletes one or more files.\n\n"
     "DEL [drive:][path]filename [/P]\nERASE [drive:][path]filename [/P]\n\n"
     "  [drive:][path]filename  The file or files (wildcards) to delete.\n"
     "  /P                      Asks before deleting each file."},
    {"DIR", "-PWA:O:SBL",
     "Lists the files and subdirectories of a directory.\n\n"
     "DIR [drive:][path][filename] [/P] [/W] [/A[[:]attributes]]\n"
     "  [/O[[:]sortorder]] [/S] [/B] [/L]\n\n"
     "  [drive:][path][filename]\n"
     "              The drive, directory and/or files to list.\n"
     "  /P          Waits for a key after each screenful.\n"
     "  /W          Lists names only, five to a line.\n"
     "  /A          Lists the files with the attributes given.\n"
     "  attributes   D  Directories                R  Read-only files\n"
     "               H  Hidden files               A  Files ready for archiving\n"
     "               S  System files               -  Prefix meaning \"not\"\n"
     "  /O          Lists the files in the order given.\n"
     "  sortorder    N  By name (alphabetic)       S  By size (smallest first)\n"
     "               E  By extension (alphabetic)  D  By date & time (earliest first)\n"
     "               G  Directories first          -  Prefix to reverse the order\n"
     "  /S          Lists the files of the directory and of all its subdirectories.\n"
     "  /B          Lists bare names, no heading and no summary.\n"
     "  /L          Lists names in lower case."},
    {"TYPE", "",
     "Shows the contents of a text file.\n\nTYPE [drive:][path]filename\n\n"
     "The file is shown up to its first Ctrl-Z, as a text file ends."},
    {"ECHO", nullptr,
     "Shows messages, or turns the echo of commands on or off.\n\n"
     "  ECHO [ON | OFF]\n  ECHO [message]\n\nECHO alone shows whether echo is on or off."},
    {"EXIT", "", "Ends the command interpreter.\n\nEXIT"},
    {"REM", nullptr, "Marks a comment in a batch file or CONFIG.SYS.\n\nREM [comment]"},
    {"REN RENAME", "",
     "Renames a file or files.\n\n"
     "RENAME [drive:][path]filename1 filename2\nREN [drive:][path]filename1 filename2\n\n"
     "The new name takes no drive or path: the file stays in its directory."},
    {"CLS", "", "Clears the screen.\n\nCLS"},
    {"VER", "", "Shows the MS-DOS version.\n\nVER"},
    {"VOL", "", "Shows the disk's volume label and serial number.\n\nVOL [drive:]"},
    {"SET", nullptr,
     "Shows, sets or removes environment variables.\n\n"
     "SET [variable=[string]]\n\n"
     "  variable  The name of the variable.\n"
     "  string    The text it is to hold.\n\n"
     "SET alone shows the environment; SET variable= removes the variable."},
    {"DATE", "", "Shows the date. The date is the host's and cannot be set here.\n\nDATE [date]"},
    {"TIME", "", "Shows the time. The time is the host's and cannot be set here.\n\nTIME [time]"},
    {"IF", nullptr,
     "Performs conditional processing in batch programs.\n\n"
     "IF [NOT] ERRORLEVEL number command\n"
     "IF [NOT] string1==string2 command\n"
     "IF [NOT] EXIST filename command\n\n"
     "  NOT               The command runs only if the condition is false.\n"
     "  ERRORLEVEL number True when the last program run ended with an exit code\n"
     "                    equal to or greater than the number.\n"
     "  string1==string2  True when the two strings are the same (case counts).\n"
     "  EXIST filename    True when the file exists.\n"
     "  command           The command to run when the condition is true."},
    {"FOR", nullptr,
     "Runs a command for each item of a set.\n\n"
     "FOR %variable IN (set) DO command [command-parameters]\n\n"
     "  %variable  A replaceable parameter of one character.\n"
     "  (set)      One or more items; a name with wildcards stands for the files it matches.\n"
     "  command    The command to run for each item.\n\n"
     "In a batch program, write %%variable in place of %variable."},
    {"CALL", nullptr,
     "Calls one batch program from another.\n\n"
     "CALL [drive:][path]filename [batch-parameters]\n\n"
     "  batch-parameters  The command-line information the batch program needs."},
    {"GOTO", nullptr,
     "Directs MS-DOS to a labelled line in a batch program.\n\n"
     "GOTO label\n\n"
     "  label  The label of the line, which starts with a colon (:label)."},
    {"SHIFT", nullptr,
     "Changes the position of replaceable parameters in a batch program.\n\nSHIFT"},
    {"PAUSE", "",
     "Suspends a batch file and shows the message\n"
     "Press any key to continue . . .\n\nPAUSE"},
    {"PATH", nullptr,
     "Shows or sets the search path for programs.\n\n"
     "PATH [[drive:]path[;...]]\nPATH ;\n\n"
     "PATH ; clears the search path, so that only the current directory is searched.\n"
     "PATH alone shows the search path."},
    {"PROMPT", nullptr,
     "Changes the MS-DOS command prompt.\n\n"
     "PROMPT [text]\n\n"
     "  text    The new prompt.\n\n"
     "The prompt may hold ordinary characters and these codes:\n\n"
     "  $Q   = (equal sign)\n  $$   $ (dollar sign)\n  $T   Current time\n"
     "  $D   Current date\n  $P   Current drive and path\n  $V   MS-DOS version\n"
     "  $N   Current drive\n  $G   > (greater-than sign)\n  $L   < (less-than sign)\n"
     "  $B   | (pipe)\n  $H   Backspace (erases the character before)\n"
     "  $E   Escape code (ASCII code 27)\n  $_   Carriage return and linefeed\n\n"
     "PROMPT alone sets the prompt back to $P$G."},
    {"MORE", "",
     "Shows output one screen at a time.\n\n"
     "MORE [drive:][path]filename\nMORE < [drive:][path]filename\n"
     "command-name | MORE [drive:][path][filename]\n\n"
     "  [drive:][path]filename  The file to show one screen at a time.\n"
     "  command-name            The command whose output is to be shown."},
    {"FIND", "VCNI",
     "Searches for a text string in a file or files.\n\n"
     "FIND [/V] [/C] [/N] [/I] \"string\" [[drive:][path]filename[ ...]]\n\n"
     "  /V        Shows the lines that do NOT hold the string.\n"
     "  /C        Shows only the count of lines that hold the string.\n"
     "  /N        Shows line numbers with the lines.\n"
     "  /I        Searches without regard to case.\n"
     "  \"string\"  The text to search for.\n"
     "  [drive:][path]filename\n"
     "            A file to search in; without one, standard input is searched."},
    {"SORT", "R+:",
     "Sorts input and writes the result to the screen, a file or another device.\n\n"
     "SORT [/R] [/+n] [[drive1:][path1]filename1] [> [drive2:][path2]filename2]\n"
     "[command |] SORT [/R] [/+n] [> [drive2:][path2]filename2]\n\n"
     "  /R                         Sorts in reverse order.\n"
     "  /+n                        Sorts by the characters from column n on.\n"
     "  [drive1:][path1]filename1  The file to sort.\n"
     "  [drive2:][path2]filename2  The file the sorted lines go to.\n"
     "  command                    The command whose output is to be sorted."},
    {"ATTRIB", "S",
     "Shows or changes file attributes.\n\n"
     "ATTRIB [+R | -R] [+A | -A] [+S | -S] [+H | -H] [[drive:][path]filename] [/S]\n\n"
     "  +   Sets an attribute.\n  -   Clears an attribute.\n"
     "  R   Read-only file attribute.\n  A   Archive file attribute.\n"
     "  S   System file attribute.\n  H   Hidden file attribute.\n"
     "  /S  Takes the matching files of the directory and of all its subdirectories."},
    {"MOVE", "-Y",
     "Moves files and renames files and directories.\n\n"
     "To move one or more files:\n"
     "MOVE [/Y | /-Y] [drive:][path]filename1[,...] destination\n\n"
     "To rename a directory:\n"
     "MOVE [/Y | /-Y] [drive:][path]dirname1 dirname2\n\n"
     "  [drive:][path]filename1  The file or files to move.\n"
     "  destination              Where the file goes: a drive and/or path, and for one\n"
     "                           file a new name as well.\n"
     "  /Y, /-Y                  Replaces an existing file; this machine never asks."},
    {"XCOPY", "-SEY",
     "Copies files and directory trees.\n\n"
     "XCOPY source [destination] [/S [/E]] [/Y | /-Y]\n\n"
     "  source       The file or files to copy.\n"
     "  destination  Where the new files go, and their name.\n"
     "  /S           Copies the directories and subdirectories that are not empty.\n"
     "  /E           With /S, copies empty subdirectories too.\n"
     "  /Y, /-Y      Replaces an existing file; this machine never asks."},
    {"TREE", "FA",
     "Draws the folder structure of a drive or path.\n\n"
     "TREE [drive:][path] [/F] [/A]\n\n"
     "  /F   Shows the names of the files in each folder.\n"
     "  /A   Draws with ASCII characters instead of the line characters."},
    {"EDIT", "",
     "Starts the MS-DOS editor, which this machine does not have.\n\n"
     "EDIT [[drive:][path]filename]\n\n"
     "Edit files with an editor of the host: each drive is a host folder."},
}};

const command_help* help_of(std::string_view name) {
    std::string upper = archive::upper_case(name);
    for (const auto& help : helps) {
        std::string_view names = help.names;
        while (!names.empty()) {
            std::size_t blank = names.find(' ');
            if (names.substr(0, blank) == upper) return &help;
            names = blank == std::string_view::npos ? std::string_view() : names.substr(blank + 1);
        }
    }
    return nullptr;
}

// True when the switch is one of the list's ("/Y", "/A:HS", "/O-N", "/-Y", "/+5").
bool known_switch(std::string_view list, std::string_view argument) {
    std::string upper = archive::upper_case(argument.substr(1));
    bool negated = !upper.empty() && upper.front() == '-' && !list.empty() && list.front() == '-';
    if (negated) upper.erase(0, 1);
    if (upper.empty()) return false;
    std::size_t at = list.find(upper.front());
    if (at == std::string_view::npos || upper.front() == '-' || upper.front() == ':') return false;
    bool takes_value = at + 1 < list.size() && list[at + 1] == ':';
    return upper.size() == 1 || (takes_value && !negated);
}

}  // namespace

std::string usage_of(std::string_view name) {
    const command_help* help = help_of(name);
    if (!help) return {};
    std::string text;
    for (char character : help->usage) {
        if (character == '\n') {
            text += "\r\n";
        } else {
            text += character;
        }
    }
    return text + "\r\n";
}

bool answered_before_running(std::string_view name, const std::vector<std::string>& arguments,
                             std::string_view tail, command_context& context, int& status) {
    const command_help* help = help_of(name);
    if (!help) return false;
    bool asked = false;
    if (help->switches == nullptr) {
        std::size_t start = tail.find_first_not_of(" \t");
        std::size_t end = tail.find_last_not_of(" \t");
        asked = start != std::string_view::npos && tail.substr(start, end - start + 1) == "/?";
    } else {
        for (const auto& argument : arguments) asked = asked || argument == "/?";
    }
    if (asked) {
        context.write(usage_of(name));
        status = 0;
        return true;
    }
    if (help->switches == nullptr) return false;
    for (const auto& argument : arguments) {
        if (is_switch(argument) && !known_switch(help->switches, argument)) {
            context.write_error_line("Invalid switch - " + archive::upper_case(argument));
            status = 1;
            return true;
        }
    }
    return false;
}

}  // namespace dos
