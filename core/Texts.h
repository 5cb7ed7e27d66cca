// The guard's own texts, in German as users know them (compiled to code
// page 1252), each a whole sentence or a whole part of a line. The names and
// tokens of stored files and logs are in Formats.h.
#pragma once

namespace sw::guard {

// How a log line and a report show the extra start pages.
inline constexpr const char* PagesShownPrefix = "Weitere Startseiten: ";
inline constexpr const char* PagesShownNone = "(keine)";

// Log line and report.
inline constexpr const char* OfflineOffender = "Ein Offline-Bösewicht";
inline constexpr const char* UnknownOffender = "Ein unbekanntes Subjekt...";
inline constexpr const char* ReportAttempted = "hat versucht, folgende Start-URL einzutragen:";
inline constexpr const char* ReportCorrected = "...URL korrigiert";
// The mark at the end of the line of an attempt whose value could not be
// put back (the key's rights deny the write, say), and the warning line
// while that lasts; the guard keeps trying.
inline constexpr const char* NotRestoredMark = " [nicht zurückgesetzt]";
inline constexpr const char* NotRestoredWarning =
    "Achtung: Startwacht darf die Startseite nicht zurücksetzen und versucht es weiter.";
// The offender of the log line that tells, once a settings file held at
// start could be read, which address was protected until then.
inline constexpr const char* SettingsLateOffender =
    "Startwacht (Einstellungsdatei war gesperrt, bis jetzt war geschützt)";
// The mark after a text cut to its shown length.
inline constexpr const char* ShownCut = " [...gekürzt]";

// Messages.
inline constexpr const char* SystemDirDenied =
    "Zugriff auf Ihr Systemverzeichnis wurde verweigert! Startwacht kann nicht korrekt ausgeführt werden.";
inline constexpr const char* SettingsDamaged =
    "Eine Kongigurationsdatei war beschädigt! Repariert und Grundeinstellungen auf Standardwerte gesetzt.";
inline constexpr const char* LogWriteFailed = "Ihr System verhindert Schreibzugriffe durch Startwacht!";
inline constexpr const char* SaveAllFailed = "Ihr System verweigert Schreibzugriffe durch Startwacht!";
// A second start whose running copy does not answer.
inline constexpr const char* RunningCopyUnreachable =
    "Startwacht läuft bereits, antwortet aber nicht.\r\n\r\n"
    "Vielleicht ist es gerade beschäftigt, oder es wurde mit anderen Rechten gestartet "
    "(„Als Administrator ausführen“). Öffnen Sie es mit einem Klick auf sein Symbol im Infobereich "
    "der Taskleiste, oder beenden Sie es dort mit „Beenden“ (oder im Task-Manager) und starten Sie "
    "Startwacht dann neu.";

// A start that found the mark of the running copy held by no copy of this
// program of this user: it guards all the same.
inline constexpr const char* ForeignRunningCopyMark =
    "Ein anderes Programm gibt sich als laufendes Startwacht aus (ein fremdes Programm oder eine andere "
    "Version von Startwacht). Startwacht schützt Ihre Startseite trotzdem.\r\n\r\n"
    "Wenn Sie kein zweites Startwacht gestartet haben, prüfen Sie Ihren PC auf Schadsoftware.";

// DDE start-up failures; the error code goes in place of %x.
inline constexpr const char* DdeLowMemory = "Wegen Speichermangel bei DDE ist ein Fehler aufgetreten ($0%x).";
inline constexpr const char* DdeNoConversation = "DDE-Fehler - Konversation konnte nicht eingerichtet werden ($0%x)";
inline constexpr const char* DdeOtherError = "Vom DDE wurde ein Fehler zurückgegeben ($0%x)";

// A policy that sets or locks the start page: its offender, its shown lock,
// its report (lines separated by CR; the policy's address or value and its
// place go between) and the window's warning while policies stand, one
// sentence for each kind of what stands.
inline constexpr const char* PolicyOffenderUser = "Eine Richtlinie (HKEY_CURRENT_USER)";
inline constexpr const char* PolicyOffenderMachine = "Eine Richtlinie (HKEY_LOCAL_MACHINE)";
inline constexpr const char* PolicyLockShown = "Sperre der Startseite (%s = %s)";
inline constexpr const char* PolicyReportSets = "Eine Richtlinie setzt die Startseite des Internet Explorers auf:";
inline constexpr const char* PolicyReportLocks = "Eine Richtlinie sperrt die Startseite des Internet Explorers:";
inline constexpr const char* PolicyReportPlace = "Wert \"%s\"%s unter %s\\%s";
inline constexpr const char* PolicyReportAdministrator =
    "Nur ein Administrator kann diese Richtlinie entfernen; Startwacht ändert sie nicht.";
inline constexpr const char* PolicyWarningOneSets =
    "Achtung: Eine Richtlinie setzt die Startseite. Nur ein Administrator kann sie entfernen.";
inline constexpr const char* PolicyWarningOneLocks =
    "Achtung: Eine Richtlinie sperrt die Startseite. Nur ein Administrator kann sie entfernen.";
inline constexpr const char* PolicyWarningManySet =
    "Achtung: Richtlinien setzen die Startseite. Nur ein Administrator kann sie entfernen.";
inline constexpr const char* PolicyWarningManyLock =
    "Achtung: Richtlinien sperren die Startseite. Nur ein Administrator kann sie entfernen.";
inline constexpr const char* PolicyWarningManySetAndLock =
    "Achtung: Richtlinien setzen und sperren die Startseite. Nur ein Administrator kann sie entfernen.";

}  // namespace sw::guard
