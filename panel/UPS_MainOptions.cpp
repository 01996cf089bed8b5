// Page "Настройка": the monitor's options in the shared settings file, the
// list of HID devices to choose the UPS's bridge from, the monitor's autorun
// value, and the drop-down widening that every combo box of the panel uses.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>

#include "base/Handles.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "hid/HidControllerClass.h"
#include "panel/UPS_Main.h"

namespace {

struct TSpinEdit {
    int Id, UpDown;
    TSpinRange Range;
    int Step, MaxLength;
    const char* Hint;
};
const TSpinEdit SpinEdits[] = {
    {IDC_seInterval, IDC_seIntervalUpDown, seIntervalRange, 500, 5, "Скорость опроса UPS в рижиме работы от сети"},
    {IDC_seFastInterval, IDC_seFastIntervalUpDown, seFastIntervalRange, 500, 5,
     "Скорость опроса UPS в рижиме работы от батарей"},
    {IDC_seFlushInterval, IDC_seFlushIntervalUpDown, seFlushIntervalRange, 1, 5,
     "Интервал сохранения показаний UPS в файл для построения диаграммы"},
    {IDC_seTimeout, IDC_seTimeoutUpDown, seTimeoutRange, 100, 4, "Время ожидания ответа от UPS"},
};

const TSpinEdit& SpinEditOf(int Id) {
    for (const TSpinEdit& s : SpinEdits)
        if (s.Id == Id) return s;
    throw Exception("No spin edit " + std::to_string(Id));
}

// A spin edit's value: its text as an integer, its minimum when the text is
// none, and never outside its range.
int SpinValue(const TForm& Form, int Id) {
    const TSpinEdit& s = SpinEditOf(Id);
    const std::string text = Trim(Form.ItemText(Id));
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return s.Range.Min;
    return std::clamp(v, s.Range.Min, s.Range.Max);
}

std::wstring Hex4(uint16_t Value) {
    wchar_t buf[8];
    std::swprintf(buf, 8, L"%04X", static_cast<unsigned>(Value));
    return buf;
}

// The path copy an item of the device list carries, or nullptr.
const std::string* ItemPath(HWND Combo, WPARAM Index) {
    const LRESULT data = SendMessageW(Combo, CB_GETITEMDATA, Index, 0);
    return data == CB_ERR ? nullptr : reinterpret_cast<const std::string*>(data);
}

}  // namespace

// ---------------------------------------------------------------- the page

void TMainForm::InitOptionsPage() {
    // One tool tip window for the hints of the page; the main window owns it.
    HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr, nullptr, nullptr);
    auto hint = [&](int Id, const char* Text) {
        HWND c = Item(Id);
        if (tips && c) AddToolTip(tips, GetParent(c), c, Text);
    };
    for (const TSpinEdit& s : SpinEdits) {
        SendItem(s.UpDown, UDM_SETRANGE32, static_cast<WPARAM>(s.Range.Min), s.Range.Max);
        UDACCEL step{0, static_cast<UINT>(s.Step)};
        SendItem(s.UpDown, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&step));
        SendItem(s.Id, EM_LIMITTEXT, static_cast<WPARAM>(s.MaxLength));
        OnCommand(s.Id, EN_KILLFOCUS, &TMainForm::SpinEditExit);
        hint(s.Id, s.Hint);
    }
    hint(IDC_cbAutorun, "Автоматически запускать Pulvik при старте системы");
    OnCommand(IDC_cbDevice, CBN_DROPDOWN, &TMainForm::FixCombo);
    OnCommand(IDC_btnRefreshDevices, BN_CLICKED, &TMainForm::btnRefreshDevicesClick);
    OnCommand(IDC_btnApply, BN_CLICKED, &TMainForm::btnApplyClick);
    OnCommand(IDC_cbAutorun, BN_CLICKED, &TMainForm::cbAutorunClick);
}

void TMainForm::SpinEditExit(HWND Sender) {
    const int id = GetDlgCtrlID(Sender);
    const std::string text = std::to_string(SpinValue(*this, id));
    if (ItemText(id) != text) SetItemText(id, text);
}

// ---------------------------------------------------------------- device list

void TMainForm::RefreshDevices() {
    ClearDeviceList();
    {
        // Only to list the devices: the controller is freed at once, also when
        // a step raises, and claims nothing; the items keep copies of the paths.
        THidDeviceController controller;
        while (!controller.ScanDone()) {
            Sleep(static_cast<DWORD>(controller.DevThreadSleepTime()));
            controller.PumpWindowMessages();
        }
        controller.SetOnEnumerate(THidEnumerateEvent::Of<&TMainForm::HidEnumerate>(this));
        controller.EnumerateDevices();
    }
    HWND combo = Item(IDC_cbDevice);
    if (!combo) return;
    // A configured device that is not plugged in stays configured: the edit
    // keeps its bare path.
    SetItemText(IDC_cbDevice, FDevice);
    for (LRESULT i = SendMessageW(combo, CB_GETCOUNT, 0, 0) - 1; i >= 0; --i) {
        const std::string* path = ItemPath(combo, static_cast<WPARAM>(i));
        if (path && *path == FDevice) {
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            break;
        }
    }
}

bool TMainForm::HidEnumerate(THidDevice* HidDev, int) {
    HWND combo = Item(IDC_cbDevice);
    // Only a device that opens for reading and writing can be the UPS's bridge.
    if (!combo || !HidDev->HasReadWrite()) return true;
    // Shown as the device gives its strings: a maker's name needs no code page.
    std::wstring vendor = HidDev->ManufacturerText(), product = HidDev->ProductText();
    if (vendor.empty()) vendor = Hex4(HidDev->Attributes().VendorID);
    if (product.empty()) product = Hex4(HidDev->Attributes().ProductID);
    const std::wstring description = vendor + L"/" + product;
    auto taken = [combo](const std::wstring& Text) {
        return SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(Text.c_str())) != CB_ERR;
    };
    std::wstring text = description;
    for (int n = 1; taken(text); ++n) text = description + L"/#" + std::to_wstring(n);
    auto path = std::make_unique<std::string>(HidDev->PlugInfo()->DevicePath());
    const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (index < 0) throw Exception("The device list is full");
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(path.release()));
    return true;
}

void TMainForm::ClearDeviceList() {
    HWND combo = Item(IDC_cbDevice);
    if (!combo) return;
    for (LRESULT i = SendMessageW(combo, CB_GETCOUNT, 0, 0) - 1; i >= 0; --i) {
        delete ItemPath(combo, static_cast<WPARAM>(i));  // the item's data held the only pointer to the copy
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), 0);
    }
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
}

void TMainForm::btnRefreshDevicesClick(HWND) { RefreshDevices(); }

// ---------------------------------------------------------------- applying

void TMainForm::btnApplyClick(HWND) {
    HWND combo = Item(IDC_cbDevice);
    const LRESULT sel = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
    const std::string* path = sel == CB_ERR ? nullptr : ItemPath(combo, static_cast<WPARAM>(sel));
    FDevice = path ? *path : Trim(ItemText(IDC_cbDevice));
    // The first write that fails raises: the rest and the reload are skipped.
    FIni->WriteInteger(SettingsSection, skInterval.Key, SpinValue(*this, IDC_seInterval));
    FIni->WriteInteger(SettingsSection, skFailInterval.Key, SpinValue(*this, IDC_seFastInterval));
    FIni->WriteInteger(SettingsSection, skStatInterval.Key, SpinValue(*this, IDC_seFlushInterval) * 1000);
    FIni->WriteInteger(SettingsSection, skTimeOut.Key, SpinValue(*this, IDC_seTimeout));
    FIni->WriteString(SettingsSection, skDevice, FDevice);
    SendReload(rkOptions);
}

// ---------------------------------------------------------------- autorun

void TMainForm::cbAutorunClick(HWND) {
    const bool checked = ItemChecked(IDC_cbAutorun);
    TRegKey key;
    bool done = RegCreateKeyExA(AutorunRoot(), AutorunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Receive(),
                                nullptr) == ERROR_SUCCESS;
    if (done) {
        const std::string name = AutorunValueName();
        if (checked) {
            // The monitor lies beside the panel.
            std::string data = ProgramFolder();
            if (data.empty()) throw Exception("The program's file name cannot be had");
            data.insert(0, 1, '"').append(MonitorProgramName).append("\"");
            // Quoted, as the monitor quotes it when it starts the panel: a
            // suffix with a blank is one argument.
            if (!FSuffix.empty()) data += " /Suffix:\"" + FSuffix + "\"";
            done = RegSetString1251(key.Get(), name, data) == ERROR_SUCCESS;
        } else {
            // A value that is missing or cannot be deleted is no error.
            RegDeleteValue1251(key.Get(), name);
        }
        key.Reset();
    }
    // Only a value that could not be set is reported; the box goes back,
    // and unchecking it again is quiet, so the two states never take turns.
    if (checked && !done) {
        MessageBox1251(Handle(), "Не удалось установить опцию автозапуска, доступ запрещен.", "Ошибка",
                       MB_OK | MB_ICONERROR);
        SetItemChecked(IDC_cbAutorun, false);
    }
}

// ---------------------------------------------------------------- drop-down width

void TMainForm::FixCombo(HWND Sender) { AdjustDropDownWidth(Sender); }

void TMainForm::AdjustDropDownWidth(HWND Combo) {
    RECT box{};
    GetWindowRect(Combo, &box);
    int widest = -1;
    const LRESULT count = SendMessageW(Combo, CB_GETCOUNT, 0, 0);
    if (count > 0) {
        const TWindowDC dc = ClientDC(Combo);
        const TSelection font(dc.Get(), ControlFont(Combo));
        for (LRESULT i = 0; i < count; ++i) {
            const LRESULT len = SendMessageW(Combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
            if (len < 0) continue;
            std::wstring text(static_cast<std::size_t>(len) + 1, L'\0');
            text.resize(static_cast<std::size_t>(std::max<LRESULT>(
                SendMessageW(Combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data())), 0)));
            SIZE size{};
            GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &size);
            widest = std::max(widest, static_cast<int>(size.cx));
        }
    }
    const int width = std::max(widest < 0 ? 0 : widest + 25, static_cast<int>(box.right - box.left));
    SendMessageW(Combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}
