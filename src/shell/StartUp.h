#pragma once
// Start-up without a catalogue: before the main window opens, the program offers to create an empty
// catalogue in the catalogue directory (Yes/No). Yes creates it with the creation tool's own schema and
// the program opens on it; No, or a catalogue that is there, changes nothing, and the main window's guard
// then tells what is missing as it does without the offer. A catalogue that exists is never touched.

// Runs the offer when the catalogue directory holds no database file. Throws Exception when the
// catalogue cannot be created (nothing of it is left behind).
void OfferToCreateCatalogue();
