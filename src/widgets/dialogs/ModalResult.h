#pragma once

// Results of the modal windows, as every caller compares them.
enum ModalResult : int
{
    mrNone = 0,   // closed some other way
    mrCancel = 2, // "Não" of the yes/no dialog
    mrYes = 6,    // "Sim"/"SIM", and "Gravar" of the editor dialogs
    mrNo = 7,     // "Não" of the question window
};
