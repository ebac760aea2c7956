/*
 * Wraps the shell's namespace tree control, rooted at the drives folder. TreeEvents is a COM sink
 * that receives the control's events and forwards right clicks on items and selection changes to
 * ShellTreeView's callbacks. ShellTreeView holds one reference to the sink, and the sink holds a
 * back pointer that the destructor clears first, so an event arriving late finds nothing to call.
 * Create must run before the other methods. SelectFolder walks the item's parents up to the root,
 * then expands them from the top down before selecting the item.
 */
#include "shell_tree_view.h"

#include <stdexcept>
#include <vector>

#include "com_object.h"

namespace vellum::win32::shell {

// The tree's events, handed on to its owner.
class TreeEvents final : public INameSpaceTreeControlEvents, public ComObject {
public:
    explicit TreeEvents(ShellTreeView& tree) : tree_(&tree) {}
    // Each handler tests tree_, so once detached the sink forwards nothing.
    void Detach() { tree_ = nullptr; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        // Only IUnknown and the events interface are offered. Any other request gets null and
        // E_NOINTERFACE.
        if (riid == IID_IUnknown || riid == __uuidof(INameSpaceTreeControlEvents)) {
            *object = static_cast<INameSpaceTreeControlEvents*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

    HRESULT STDMETHODCALLTYPE OnItemClick(IShellItem* item, NSTCEHITTEST hit,
                                          NSTCECLICKTYPE click) override {
        // Only a right-button click on an item is forwarded, and only when a handler is set. Any
        // other click returns S_FALSE, reporting it as not handled.
        if (tree_ == nullptr || !tree_->OnContextMenu ||
            (click & NSTCECT_BUTTON) != NSTCECT_RBUTTON || (hit & NSTCEHT_ONITEM) == 0) {
            return S_FALSE;
        }
        POINT point{};
        // The event carries no point, so the cursor's screen position at the time of the event is
        // used.
        GetCursorPos(&point);
        return tree_->OnContextMenu(item, point) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE OnPropertyItemCommit(IShellItem*) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnItemStateChanging(IShellItem*, NSTCITEMSTATE,
                                                  NSTCITEMSTATE) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnItemStateChanged(IShellItem*, NSTCITEMSTATE,
                                                 NSTCITEMSTATE) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnSelectionChanged(IShellItemArray*) override {
        if (tree_ != nullptr && tree_->OnSelectionChanged) tree_->OnSelectionChanged();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnKeyboardInput(UINT, WPARAM, LPARAM) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnBeforeExpand(IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnAfterExpand(IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnBeginLabelEdit(IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnEndLabelEdit(IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnGetToolTip(IShellItem*, LPWSTR, int) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnBeforeItemDelete(IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnItemAdded(IShellItem*, WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnItemDeleted(IShellItem*, WINBOOL) override { return S_OK; }
    // Both context-menu hooks return a null object and E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE OnBeforeContextMenu(IShellItem*, REFIID, void** object) override {
        *object = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnAfterContextMenu(IShellItem*, IContextMenu*, REFIID,
                                                 void** object) override {
        *object = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnBeforeStateImageChange(IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnGetDefaultIconIndex(IShellItem*, int*, int*) override {
        return E_NOTIMPL;
    }

private:
    ShellTreeView* tree_;
};

// The order matters. Detach first, so no event reaches a dying owner, then unadvise using the
// cookie, then release the reference taken when Create made the sink.
ShellTreeView::~ShellTreeView() {
    if (events_ != nullptr) {
        events_->Detach();
        if (control_) control_->TreeUnadvise(cookie_);
        events_->Release();
    }
}

bool ShellTreeView::Create(HWND parent) {
    if (FAILED(CoCreateInstance(CLSID_NamespaceTreeControl, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&control_)))) {
        return false;
    }
    RECT rect{0, 0, 100, 100};
    const NSTCSTYLE style = NSTCS_HASEXPANDOS | NSTCS_SHOWSELECTIONALWAYS | NSTCS_HORIZONTALSCROLL |
                            NSTCS_BORDER | NSTCS_TABSTOP;
    // The 100×100 rectangle is only a starting size; SetBounds places the control later.
    if (FAILED(control_->Initialize(parent, &rect, style))) return false;
    ComPtr<IOleWindow> window;
    // The control's window comes from IOleWindow. If that fails, hwnd_ stays null and Create
    // returns false.
    if (SUCCEEDED(control_.As(&window))) window->GetWindow(&hwnd_);
    events_ = new TreeEvents(*this);
    control_->TreeAdvise(static_cast<INameSpaceTreeControlEvents*>(events_), &cookie_);
    // root_ is kept because SelectFolder stops its walk up the parents at this item.
    root_ = DrivesFolder();
    if (root_) {
        // The root lists folders, including hidden ones, and starts expanded.
        control_->AppendRoot(root_.Get(), SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN, NSTCRS_EXPANDED,
                             nullptr);
    }
    return hwnd_ != nullptr;
}

void ShellTreeView::SetBounds(int x, int y, int width, int height) {
    // Negative sizes are clamped to zero before being passed to SetWindowPos.
    SetWindowPos(hwnd_, nullptr, x, y, width > 0 ? width : 0, height > 0 ? height : 0,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

ComPtr<IShellItem> ShellTreeView::SelectedItem() const {
    ComPtr<IShellItem> item;
    ComPtr<IShellItemArray> selected;
    if (!control_ || FAILED(control_->GetSelectedItems(&selected)) || !selected) return item;
    DWORD count = 0;
    if (FAILED(selected->GetCount(&count)) || count == 0) return item;
    // Only the first selected item is used. A failed fetch resets item, so the caller gets null.
    if (FAILED(selected->GetItemAt(0, &item))) item.Reset();
    return item;
}

int ShellTreeView::SelectedCount() const {
    // Returns 0 or 1, depending only on whether SelectedItem finds an item.
    return SelectedItem() ? 1 : 0;
}

std::string ShellTreeView::SelectedFolderPath() const {
    return FileSystemPath(SelectedItem().Get());
}

void ShellTreeView::SelectFolder(const std::string& path) {
    const auto invalid = [] { return std::runtime_error("Invalid folder"); };
    ComPtr<IShellItem> item = ItemFromPath(path);
    if (!item || !root_) throw invalid();
    SFGAOF attributes = 0;
    // A path that resolves to a file or other non-folder item is rejected with the same error.
    if (FAILED(item->GetAttributes(SFGAO_FOLDER, &attributes)) || (attributes & SFGAO_FOLDER) == 0)
        throw invalid();
    // The folders from the drive down to the folder's parent, each of which must be expanded
    // for the next to be in the tree.
    std::vector<ComPtr<IShellItem>> above;
    ComPtr<IShellItem> step = item;
    // For "C:\Data\Logs" the parents are "C:\Data", then "C:\", then the drives root, where the
    // walk stops with above = [C:\Data, C:\]. Running out of parents before the root means the
    // path is not below the drives, and the method throws.
    for (;;) {
        ComPtr<IShellItem> parent;
        if (FAILED(step->GetParent(&parent)) || !parent) throw invalid();
        if (SameItem(parent.Get(), root_.Get())) break;
        above.push_back(parent);
        step = parent;
    }
    // The list is walked in reverse, so "C:\" expands before "C:\Data". Each node exists in the
    // tree only once its parent has been expanded.
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        if (FAILED(control_->SetItemState(it->Get(), NSTCIS_EXPANDED, NSTCIS_EXPANDED)))
            throw invalid();
    }
    if (FAILED(control_->SetItemState(item.Get(), NSTCIS_SELECTED, NSTCIS_SELECTED)))
        throw invalid();
    // Scrolls the tree so the newly selected folder is in view.
    control_->EnsureItemVisible(item.Get());
}

}  // namespace vellum::win32::shell
