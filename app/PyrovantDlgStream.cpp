/*
 * Runs the real camera stream and the file check until their stop events end them, and passes
 * their reports to the window. The reporting methods store a value and post UM_STREAM_ACTION;
 * OnStreamAction then does the repainting. m_lockBars guards the bar states that both sides use.
 */
#include "app/PyrovantDlg.h"

int CPyrovantDlg::ConnectRealThread(void*) {
    const CAppContext& ctx = Context();
    return m_realStream->Run(ctx.m_nRealCamIndex, ctx.GetRealCameraName(), m_hRealStreamStop,
                             m_hRealRetryStop, m_hRealConnected);
}

int CPyrovantDlg::FileCheckThread(void*) {
    return m_fileCheck.Run(m_hFileCheckStop);
}

void CPyrovantDlg::SetRealState(int state) {
    m_liveView.m_nRealState = state;
    PostMessage(UM_STREAM_ACTION, STREAM_UI_INVALIDATE, 0);
}

void CPyrovantDlg::SetRealReconnectCount(int count) {
    m_nRealReconnectCount = count;
}

void CPyrovantDlg::OnSpaceBar(int bar, const STRUCT_SPACE_BAR& state) {
    const int index = bar == CFileCheck::kFaceBar ? 1 : 0;
    {
        CLockGuard guard(&m_lockBars);
        m_spaceBars[index] = state;
    }
    // Only the index travels with the message. The handler reads the state stored last, so after
    // two quick updates both messages show the newer one.
    PostMessage(UM_STREAM_ACTION, STREAM_UI_SPACE_BAR, index);
}

void CPyrovantDlg::OnStreamAction(uintptr_t action, intptr_t arg) {
    switch (action) {
        case STREAM_UI_INVALIDATE:
            Invalidate();
            if (m_liveView.IsWindow())
                m_liveView.Invalidate();
            break;
        case STREAM_UI_SPACE_BAR: {
            CProgressEx& bar = arg == 1 ? m_progressFace : m_progressAlarm;
            STRUCT_SPACE_BAR state;
            {
                // Copied under the lock, so the bar is updated without holding up OnSpaceBar.
                CLockGuard guard(&m_lockBars);
                state = m_spaceBars[arg == 1 ? 1 : 0];
            }
            bar.m_nPos = state.nPos;
            bar.SetPos(state.nPos);
            bar.m_clrBar = state.clrBar;
            bar.m_strText = state.strText;
            if (bar.IsWindow())
                bar.Invalidate();
            break;
        }
        default:
            break;
    }
}
