// The control IDs of the main window's child windows (GetDlgCtrlID): tests
// and tools find a control by its ID, whatever its class and style. They
// start above IDOK and IDCANCEL, which dialog code treats as buttons of its
// own. The labels are drawn by the window itself and have no window.
#pragma once

namespace sw::form1 {

inline constexpr int Panel1 = 1001;
inline constexpr int Button1 = 1002;
inline constexpr int Button3 = 1003;
inline constexpr int Button2 = 1004;
inline constexpr int CheckBox1 = 1005;
inline constexpr int CheckBox3 = 1006;
inline constexpr int CheckBox2 = 1007;
inline constexpr int SpinEdit1 = 1008;
inline constexpr int Edit1 = 1009;
inline constexpr int Edit2 = 1010;
inline constexpr int GroupBox1 = 1011;
inline constexpr int TextListBox1 = 1012;

}  // namespace sw::form1
