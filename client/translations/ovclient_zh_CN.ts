<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ApiWrapper</name>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
</context>
<context>
    <name>ApiSchoolInfoCalls</name>
    <message>
        <source>The server returns error data solution!</source>
        <translation>服务器返回的数据无法解析！</translation>
    </message>
</context>
<context>
    <name>ApiSignOnCalls</name>
    <message>
        <source>Account or password mistake, please login again</source>
        <translation>账号或密码错误，请重新登录</translation>
    </message>
</context>
<context>
    <name>COvChangeSkinDlg</name>
    <message>
        <source>default skin:(black)</source>
        <translation>默认皮肤（银幕黑）</translation>
    </message>
    <message>
        <source>default skin:(white)</source>
        <translation>默认皮肤（系统白）</translation>
    </message>
    <message>
        <source>ChangeSkin</source>
        <translation>直播间特色皮肤</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>COvCourseItem</name>
    <message>
        <source>Join Class</source>
        <translation>进入课堂</translation>
    </message>
    <message>
        <source>Entering classroom</source>
        <translation>进入课堂</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>预约</translation>
    </message>
    <message>
        <source>Please upload the courseware</source>
        <translation>请上传课件</translation>
    </message>
    <message>
        <source>This course has not yet started</source>
        <translation>该课程还未开始</translation>
    </message>
</context>
<context>
    <name>COvDetectResultDlg</name>
    <message>
        <source>Dev Check</source>
        <translation>设备检测</translation>
    </message>
    <message>
        <source>Tips:</source>
        <translation>提示：</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>继续上课</translation>
    </message>
    <message>
        <source>Test Again</source>
        <translation>再次测试</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>返回列表</translation>
    </message>
</context>
<context>
    <name>COvDevDetectionWidget</name>
    <message>
        <source>tips: Please check net and device,Avoid causing course from otherwise normal operations</source>
        <translation>提示：请检测网络和伴读盒连接处是否正常，避免因此而引起课程无法正常进行</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>检测中...</translation>
    </message>
    <message>
        <source>Face Camera</source>
        <translation>面部摄像头</translation>
    </message>
    <message>
        <source>Board Camera</source>
        <translation>写字板摄像头</translation>
    </message>
    <message>
        <source>Mic</source>
        <translation>伴读盒麦克风</translation>
    </message>
    <message>
        <source>Speaker</source>
        <translation>伴读盒扬声器</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>服务器连接</translation>
    </message>
    <message>
        <source>No Write camera is available,please make sure the device to connect to normal!</source>
        <translation>系统检测无写字板摄像头设备可用，请正确连接设备！</translation>
    </message>
    <message>
        <source>Sound open Failed!</source>
        <translation>打开扬声器设备失败，请确认设备连接正常!</translation>
    </message>
    <message>
        <source>Pass</source>
        <translation>通过</translation>
    </message>
    <message>
        <source>No Pass</source>
        <translation>未通过</translation>
    </message>
    <message>
        <source>Checking...</source>
        <translation>检测中...</translation>
    </message>
</context>
<context>
    <name>COvLoginDlg</name>
    <message>
        <source>No secret store is running on this computer, so the password cannot be remembered.</source>
        <translation>本机没有运行密钥存储服务，无法记住密码。</translation>
    </message>
    <message>
        <source>Orvane Client</source>
        <translation>启澜课堂</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>请输入账号（手机号）</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>请输入密码</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Remember </source>
        <translation>记住密码</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>注册</translation>
    </message>
    <message>
        <source>Forgot</source>
        <translation>忘记密码</translation>
    </message>
    <message>
        <source>User name is empty!</source>
        <translation>用户名为空！</translation>
    </message>
    <message>
        <source>Password is empty!</source>
        <translation>密码为空！</translation>
    </message>
    <message>
        <source>Login timeout, please check your network or firewall Settings of the unit.[error code:1001]</source>
        <translation>登录超时，请检查您的网络或者本机防火墙设置。</translation>
    </message>
    <message>
        <source>Login your account on another computer, not the operation such as, the Suggestions to the website to modify the password</source>
        <translation>您的账号在另一台电脑登录。</translation>
    </message>
</context>
<context>
    <name>COvToolBarFloatDlg</name>
    <message>
        <source>Pen</source>
        <translation>画笔</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>文字</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>画线</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>颜色</translation>
    </message>
    <message>
        <source>Eraser</source>
        <translation>橡皮擦</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清屏</translation>
    </message>
    <message>
        <source>Are you sure to clear all?</source>
        <translation>您是否确定清除屏幕内容？</translation>
    </message>
</context>
<context>
    <name>ClassRoom</name>
    <message>
        <source>The teacher has left the classroom</source>
        <translation>老师已离开教室</translation>
    </message>
    <message>
        <source>The student has left the classroom</source>
        <translation>学生已离开教室</translation>
    </message>
    <message>
        <source>The teacher is back in the classroom</source>
        <translation>老师已回到教室</translation>
    </message>
    <message>
        <source>The student is back in the classroom</source>
        <translation>学生已回到教室</translation>
    </message>
    <message>
        <source>Select a File</source>
        <translation>选择文件</translation>
    </message>
    <message>
        <source>Screenshot Saved</source>
        <translation>截图已保存</translation>
    </message>
    <message>
        <source>This tool is not built yet.</source>
        <translation>该工具尚未开放。</translation>
    </message>
    <message>
        <source>Tip: the screen is unlocked!</source>
        <translation>提示：屏幕已解锁！</translation>
    </message>
    <message>
        <source>Tip: the screen is locked!</source>
        <translation>提示：屏幕已被锁定！</translation>
    </message>
    <message>
        <source>Tip: the screen of student is unlocked!</source>
        <translation>提示：学生屏幕已解锁！</translation>
    </message>
    <message>
        <source>Tip: the screen of student is locked!</source>
        <translation>提示：学生屏幕已锁定！</translation>
    </message>
    <message>
        <source>Press ESC to exit full screen mode</source>
        <translation>按 ESC 键退出全屏</translation>
    </message>
    <message>
        <source>White Board</source>
        <translation>白板</translation>
    </message>
    <message>
        <source>File Recieved</source>
        <translation>文件已接收</translation>
    </message>
    <message>
        <source>Can&apos;t open directory in locked mode.</source>
        <translation>锁定模式下不能打开目录。</translation>
    </message>
</context>
<context>
    <name>CourseFileDialog</name>
    <message>
        <source>The courseware is still being converted. It opens as soon as it is ready.</source>
        <translation>课件正在转换，转换完成后将自动打开</translation>
    </message>
    <message>
        <source>The courseware could not be converted and cannot be opened.</source>
        <translation>课件转换失败，无法打开</translation>
    </message>
    <message>
        <source>The courseware is not ready yet. Please try again later.</source>
        <translation>课件尚未转换完成，请稍后再试</translation>
    </message>
    <message>
        <source>Files (%1)</source>
        <translation>文件 (%1)</translation>
    </message>
</context>
<context>
    <name>CurrentMediaWidget</name>
    <message>
        <source>White Board</source>
        <translation>白板</translation>
    </message>
</context>
<context>
    <name>DateListWidget</name>
    <message>
        <source>yyyy/MM/dd</source>
        <translation>yyyy年MM月dd日</translation>
    </message>
</context>
<context>
    <name>DeviceCheckDialog</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>The device check wizard</source>
        <translation>设备检测向导</translation>
    </message>
    <message>
        <source>Device check</source>
        <translation>设备检测</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>设备检测</translation>
    </message>
</context>
<context>
    <name>HomeworkItem</name>
    <message>
        <source>senior</source>
        <translation>高中</translation>
    </message>
    <message>
        <source>junior</source>
        <translation>初中</translation>
    </message>
    <message>
        <source>elementary</source>
        <translation>小学</translation>
    </message>
    <message>
        <source>unfinished</source>
        <translation>待解答</translation>
    </message>
    <message>
        <source>unchecked</source>
        <translation>待批阅</translation>
    </message>
    <message>
        <source>checked</source>
        <translation>已批阅</translation>
    </message>
    <message>
        <source>Solve</source>
        <translation>现在解答</translation>
    </message>
    <message>
        <source>View</source>
        <translation>查看</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>批阅</translation>
    </message>
</context>
<context>
    <name>ImageWidget</name>
    <message>
        <source>saved</source>
        <translation>已保存</translation>
    </message>
</context>
<context>
    <name>JtcDeviceSelectDialog</name>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Select Course Storage Dir</source>
        <translation>选择文件存储位置</translation>
    </message>
    <message>
        <source>Orvane Client %1  Update Time %2</source>
        <translation>启澜客户端 %1  更新时间 %2</translation>
    </message>
    <message>
        <source>yyyy Year M Mouth d Day</source>
        <translation>yyyy年M月d日</translation>
    </message>
    <message>
        <source>Orvane Client %1</source>
        <translation>启澜客户端 %1</translation>
    </message>
    <message>
        <source>Open Camera Failed</source>
        <translation>摄像头打开失败</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>JtcDownloaderDialog</name>
    <message>
        <source>File download</source>
        <translation>文件下载</translation>
    </message>
    <message>
        <source>Do you receive the file from %1</source>
        <translation>是否接收%1发送的文件</translation>
    </message>
    <message>
        <source>Recieve</source>
        <translation>接收</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>拒绝</translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation>打开文件夹</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>downloading</source>
        <translation>正在下载</translation>
    </message>
    <message>
        <source>download finished</source>
        <translation>下载完成</translation>
    </message>
    <message>
        <source>download failed</source>
        <translation>下载失败</translation>
    </message>
</context>
<context>
    <name>JtcEvaTipDialog</name>
    <message>
        <source>Curriculum evaluation</source>
        <translation>课程评价</translation>
    </message>
    <message>
        <source>Respect of customer, you have to apply for the class, whether to immediately evaluate the course?</source>
        <translation>尊敬的用户，您已申请下课，是否立即对课程进行评价？</translation>
    </message>
    <message>
        <source>Immediate evaluation</source>
        <translation>立即评价</translation>
    </message>
    <message>
        <source>Later evaluation</source>
        <translation>稍后填写</translation>
    </message>
</context>
<context>
    <name>JtcEvaluateDialog</name>
    <message>
        <source>evaluation</source>
        <translation>评价</translation>
    </message>
    <message>
        <source>%1Score</source>
        <translation>%1分</translation>
    </message>
    <message>
        <source>A word can also enter % 1</source>
        <translation>还可以输入%1个字</translation>
    </message>
</context>
<context>
    <name>JtcHighDeiveSelectWidget</name>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>The advanced options page</source>
        <translation>高级选项页</translation>
    </message>
    <message>
        <source>Select Course Storage Dir</source>
        <translation>选择文件存储位置</translation>
    </message>
    <message>
        <source>yyyy Year M Mouth d Day</source>
        <translation>yyyy年M月d日</translation>
    </message>
</context>
<context>
    <name>JtcMessageBox</name>
    <message>
        <source>info</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>retry</source>
        <translation>重试</translation>
    </message>
</context>
<context>
    <name>JtcUpdateDialog</name>
    <message>
        <source>Failed to get the update status!Please check your network.Click ok to retry 
.</source>
        <translation>获取更新状态失败！请检查网络，点击确定重试。</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>检测更新</translation>
    </message>
    <message>
        <source>Warm prompt</source>
        <translation>温馨提示</translation>
    </message>
    <message>
        <source>Software is not the latest version, you sure you want to exit the update?</source>
        <translation>您的软件不是最新版，确定退出更新？</translation>
    </message>
    <message>
        <source>retry</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>JtcUploaderDialog</name>
    <message>
        <source>Material to upload</source>
        <translation>发送文件</translation>
    </message>
    <message>
        <source>Uploading</source>
        <translation>正在上传</translation>
    </message>
    <message>
        <source>Upload Finished</source>
        <translation>上传完成</translation>
    </message>
    <message>
        <source>Upload failed</source>
        <translation>上传失败</translation>
    </message>
</context>
<context>
    <name>LoginInfo</name>
    <message>
        <source>anonymous</source>
        <translation>匿名</translation>
    </message>
</context>
<context>
    <name>MainRoomTitleBar</name>
    <message>
        <source>Welcome,</source>
        <translation>欢迎进入启澜课堂，</translation>
    </message>
</context>
<context>
    <name>MainRoomWidget</name>
    <message>
        <source>Orvane Client</source>
        <translation>启澜课堂</translation>
    </message>
    <message>
        <source>you have</source>
        <translation>您有</translation>
    </message>
    <message>
        <source>class,</source>
        <translation>课时被</translation>
    </message>
    <message>
        <source>student ordered.</source>
        <translation>位学生预约。</translation>
    </message>
    <message>
        <source>[publish]</source>
        <translation>【去发布】</translation>
    </message>
    <message>
        <source>you have order</source>
        <translation>您已完成</translation>
    </message>
    <message>
        <source>class,residue</source>
        <translation>课时，剩余</translation>
    </message>
    <message>
        <source>class.</source>
        <translation>课时。</translation>
    </message>
    <message>
        <source>[order]</source>
        <translation>【去预约】</translation>
    </message>
</context>
<context>
    <name>NoteImageWidget</name>
    <message>
        <source>saved</source>
        <translation>已保存</translation>
    </message>
</context>
<context>
    <name>NotePupup</name>
    <message>
        <source>Form</source>
        <translation>笔记</translation>
    </message>
    <message>
        <source>Your new notes are not saved. Save them now?</source>
        <translation>新的速记尚未保存，是否现在保存？</translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation>无标题</translation>
    </message>
</context>
<context>
    <name>NoteWidget</name>
    <message>
        <source>Nothing</source>
        <translation>无标题</translation>
    </message>
</context>
<context>
    <name>OvAdDialog</name>
    <message>
        <source>Orvane Client</source>
        <translation>启澜课堂</translation>
    </message>
    <message>
        <source>%1 Skip</source>
        <translation>%1跳过</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>跳过</translation>
    </message>
</context>
<context>
    <name>OvGui</name>
    <message>
        <source>Login your account on another computer, not the operation such as, the Suggestions to the website to modify the password</source>
        <translation>您的账号在另一台电脑登录。</translation>
    </message>
</context>
<context>
    <name>OvMywareItem</name>
    <message>
        <source>No Convert</source>
        <translation>未转换</translation>
    </message>
    <message>
        <source>Dynamics Convert</source>
        <translation>动态转换</translation>
    </message>
    <message>
        <source>Static Convert</source>
        <translation>静态转换</translation>
    </message>
    <message>
        <source>Queuing</source>
        <translation>排队中</translation>
    </message>
    <message>
        <source>Converting</source>
        <translation>转换中</translation>
    </message>
    <message>
        <source>Converted</source>
        <translation>已转换</translation>
    </message>
    <message>
        <source>Convert Fail</source>
        <translation>转换失败</translation>
    </message>
    <message>
        <source>Fourth Grade</source>
        <translation>小四</translation>
    </message>
    <message>
        <source>Fifth Grade</source>
        <translation>小五</translation>
    </message>
    <message>
        <source>Sixth Grade</source>
        <translation>小六</translation>
    </message>
    <message>
        <source>Junior One</source>
        <translation>初一</translation>
    </message>
    <message>
        <source>Junior Two</source>
        <translation>初二</translation>
    </message>
    <message>
        <source>Junior Three</source>
        <translation>初三</translation>
    </message>
    <message>
        <source>Senior One</source>
        <translation>高一</translation>
    </message>
    <message>
        <source>Senior Two</source>
        <translation>高二</translation>
    </message>
    <message>
        <source>Senior Three</source>
        <translation>高三</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>其他</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>语文</translation>
    </message>
    <message>
        <source>Math</source>
        <translation>数学</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英语</translation>
    </message>
    <message>
        <source>LiberalArt</source>
        <translation>文综</translation>
    </message>
    <message>
        <source>Science</source>
        <translation>理综</translation>
    </message>
    <message>
        <source>Arts</source>
        <translation>艺术</translation>
    </message>
</context>
<context>
    <name>PageCourseware</name>
    <message>
        <source>status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>No Convert</source>
        <translation>未转换</translation>
    </message>
    <message>
        <source>Dynamics Convert</source>
        <translation>动态转换</translation>
    </message>
    <message>
        <source>Static Convert</source>
        <translation>静态转换</translation>
    </message>
    <message>
        <source>Queuing</source>
        <translation>排队中</translation>
    </message>
    <message>
        <source>Converting</source>
        <translation>转换中</translation>
    </message>
    <message>
        <source>Converted</source>
        <translation>已转换</translation>
    </message>
    <message>
        <source>Convert Fail</source>
        <translation>转换失败</translation>
    </message>
    <message>
        <source>subject</source>
        <translation>科目</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>语文</translation>
    </message>
    <message>
        <source>Math</source>
        <translation>数学</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英语</translation>
    </message>
    <message>
        <source>LiberalArt</source>
        <translation>文综</translation>
    </message>
    <message>
        <source>Science</source>
        <translation>理综</translation>
    </message>
    <message>
        <source>Arts</source>
        <translation>艺术</translation>
    </message>
    <message>
        <source>Grade</source>
        <translation>年级</translation>
    </message>
    <message>
        <source>Fourth Grade</source>
        <translation>小四</translation>
    </message>
    <message>
        <source>Fifth Grade</source>
        <translation>小五</translation>
    </message>
    <message>
        <source>Sixth Grade</source>
        <translation>小六</translation>
    </message>
    <message>
        <source>Junior One</source>
        <translation>初一</translation>
    </message>
    <message>
        <source>Junior Two</source>
        <translation>初二</translation>
    </message>
    <message>
        <source>Junior Three</source>
        <translation>初三</translation>
    </message>
    <message>
        <source>Senior One</source>
        <translation>高一</translation>
    </message>
    <message>
        <source>Senior Two</source>
        <translation>高二</translation>
    </message>
    <message>
        <source>Senior Three</source>
        <translation>高三</translation>
    </message>
</context>
<context>
    <name>PageLiveList</name>
    <message>
        <source>Ordered</source>
        <translation>已预约</translation>
    </message>
    <message>
        <source>NoOrder</source>
        <translation>未预约</translation>
    </message>
    <message>
        <source>Go Web</source>
        <translation>用户中心</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>去预约</translation>
    </message>
</context>
<context>
    <name>PageRecordList</name>
    <message>
        <source>Loading</source>
        <translation>正在加载</translation>
    </message>
    <message>
        <source>More</source>
        <translation>查看更多</translation>
    </message>
</context>
<context>
    <name>PathSettings</name>
    <message>
        <source>/Orvane</source>
        <translation>/启澜</translation>
    </message>
    <message>
        <source>/download</source>
        <translation>/文件传送</translation>
    </message>
</context>
<context>
    <name>PptName</name>
    <message>
        <source>White Board</source>
        <translation>白板</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <source>Screen locked, button disable.</source>
        <translation>屏幕已锁定，按钮不可用。</translation>
    </message>
</context>
<context>
    <name>TrialReportDialog</name>
    <message>
        <source>%1Pt</source>
        <translation>%1分</translation>
    </message>
</context>
<context>
    <name>TrialRoomItem</name>
    <message>
        <source>Trial</source>
        <translation>开始体验</translation>
    </message>
    <message>
        <source>&lt;font color='#333333'&gt;On&lt;/font&gt;</source>
        <translation>&lt;font color='#333333'&gt;在线&lt;/font&gt;</translation>
    </message>
    <message>
        <source>&lt;font color='#999999'&gt;Off&lt;/font&gt;</source>
        <translation>&lt;font color='#999999'&gt;离线&lt;/font&gt;</translation>
    </message>
    <message>
        <source>&lt;font color='#e13000'&gt;Busy&lt;/font&gt;</source>
        <translation>&lt;font color='#e13000'&gt;忙碌&lt;/font&gt;</translation>
    </message>
</context>
<context>
    <name>UploadWareDialog</name>
    <message>
        <source>Fourth Grade</source>
        <translation>小四</translation>
    </message>
    <message>
        <source>Fifth Grade</source>
        <translation>小五</translation>
    </message>
    <message>
        <source>Sixth Grade</source>
        <translation>小六</translation>
    </message>
    <message>
        <source>Junior One</source>
        <translation>初一</translation>
    </message>
    <message>
        <source>Junior Two</source>
        <translation>初二</translation>
    </message>
    <message>
        <source>Junior Three</source>
        <translation>初三</translation>
    </message>
    <message>
        <source>Senior One</source>
        <translation>高一</translation>
    </message>
    <message>
        <source>Senior Two</source>
        <translation>高二</translation>
    </message>
    <message>
        <source>Senior Three</source>
        <translation>高三</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>语文</translation>
    </message>
    <message>
        <source>Math</source>
        <translation>数学</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英语</translation>
    </message>
    <message>
        <source>LiberalArt</source>
        <translation>文综</translation>
    </message>
    <message>
        <source>Science</source>
        <translation>理综</translation>
    </message>
    <message>
        <source>Arts</source>
        <translation>艺术</translation>
    </message>
    <message>
        <source>Files (%1)</source>
        <translation>文件 (%1)</translation>
    </message>
    <message>
        <source>Please select less than 30M courseware</source>
        <translation>请选择小于30M的课件</translation>
    </message>
    <message>
        <source>prompt</source>
        <translation>提示</translation>
    </message>
</context>
<context>
    <name>VideoFileDialog</name>
    <message>
        <source>Files (%1)</source>
        <translation>文件 (%1)</translation>
    </message>
    <message>
        <source>prompt</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>UpdateDialog</name>
    <message>
        <source>The server names no package for this version.</source>
        <translation>服务器没有提供此版本的安装包。</translation>
    </message>
    <message>
        <source>The package address is not an http or https address.</source>
        <translation>安装包地址不是 http 或 https 地址。</translation>
    </message>
    <message>
        <source>The package address names no plain file.</source>
        <translation>安装包地址没有指向一个文件。</translation>
    </message>
    <message>
        <source>The server names no size and SHA-256 for the package, so it cannot be checked.</source>
        <translation>服务器没有提供安装包的大小和 SHA-256，无法校验。</translation>
    </message>
    <message>
        <source>The private package folder cannot be created.</source>
        <translation>无法创建安装包文件夹。</translation>
    </message>
    <message>
        <source>The download failed: %1</source>
        <translation>下载失败：%1</translation>
    </message>
    <message>
        <source>The package has %1 bytes instead of %2.</source>
        <translation>安装包大小为 %1 字节，应为 %2 字节。</translation>
    </message>
    <message>
        <source>The package&apos;s SHA-256 is not the one the server named.</source>
        <translation>安装包的 SHA-256 与服务器提供的不一致。</translation>
    </message>
    <message>
        <source>The verified package: %1</source>
        <translation>已校验的安装包：%1</translation>
    </message>
    <message>
        <source>The verified package (no installer is configured): %1</source>
        <translation>已校验的安装包（未配置安装程序）：%1</translation>
    </message>
    <message>
        <source>prompt</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>The package was not installed: %1</source>
        <translation>安装包未能安装：%1</translation>
    </message>
</context>
<context>
    <name>UpdateInstaller</name>
    <message>
        <source>No installer is configured.</source>
        <translation>未配置安装程序。</translation>
    </message>
    <message>
        <source>The installer %1 is not given by an absolute path.</source>
        <translation>安装程序 %1 不是绝对路径。</translation>
    </message>
    <message>
        <source>The installer %1 does not exist.</source>
        <translation>安装程序 %1 不存在。</translation>
    </message>
    <message>
        <source>The installer %1 is not executable.</source>
        <translation>安装程序 %1 不可执行。</translation>
    </message>
    <message>
        <source>The installer %1 or its folder may be changed by other users.</source>
        <translation>安装程序 %1 或其所在文件夹可被其他用户修改。</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>无法启动安装程序。</translation>
    </message>
    <message>
        <source>The installer crashed.</source>
        <translation>安装程序异常退出。</translation>
    </message>
    <message>
        <source>The installer ended with code %1.</source>
        <translation>安装程序以代码 %1 结束。</translation>
    </message>
    <message>
        <source>The installer did not finish in time.</source>
        <translation>安装程序未在规定时间内结束。</translation>
    </message>
</context>
<context>
    <name>ZvUpdateDownloader</name>
    <message>
        <source>write %1 file failed</source>
        <translation>写文件 %1 失败</translation>
    </message>
</context>
<context>
    <name>CZvNetWorkHandle</name>
    <message>
        <source>Connect to the server failed</source>
        <translation>连接服务器失败</translation>
    </message>
    <message>
        <source>Connect server fail</source>
        <translation>连接服务器失败</translation>
    </message>
</context>
<context>
    <name>CameraPreviewPair</name>
    <message>
        <source>The camera is no longer attached</source>
        <translation>摄像头已断开，请重新连接后再试</translation>
    </message>
    <message>
        <source>The camera &quot;%1&quot; could not be opened.</source>
        <translation>摄像头“%1”打开失败</translation>
    </message>
</context>
<context>
    <name>JtcDeiveSelectWidget</name>
    <message>
        <source>Advanced options</source>
        <translation>高级选项</translation>
    </message>
    <message>
        <source>The system settings page</source>
        <translation>系统设置页</translation>
    </message>
</context>
<context>
    <name>LibraryTables</name>
    <message>
        <source>Convert Fail</source>
        <translation>转换失败</translation>
    </message>
    <message>
        <source>Converted</source>
        <translation>已转换</translation>
    </message>
    <message>
        <source>Converting</source>
        <translation>转换中</translation>
    </message>
    <message>
        <source>Queuing</source>
        <translation>排队中</translation>
    </message>
    <message>
        <source>Static Convert</source>
        <translation>静态转换</translation>
    </message>
    <message>
        <source>Dynamics Convert</source>
        <translation>动态转换</translation>
    </message>
    <message>
        <source>No Convert</source>
        <translation>未转换</translation>
    </message>
    <message>
        <source>Arts</source>
        <translation>艺术</translation>
    </message>
    <message>
        <source>Science</source>
        <translation>理综</translation>
    </message>
    <message>
        <source>LiberalArt</source>
        <translation>文综</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英语</translation>
    </message>
    <message>
        <source>Math</source>
        <translation>数学</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>语文</translation>
    </message>
    <message>
        <source>Senior Three</source>
        <translation>高三</translation>
    </message>
    <message>
        <source>Senior Two</source>
        <translation>高二</translation>
    </message>
    <message>
        <source>Senior One</source>
        <translation>高一</translation>
    </message>
    <message>
        <source>Junior Three</source>
        <translation>初三</translation>
    </message>
    <message>
        <source>Junior Two</source>
        <translation>初二</translation>
    </message>
    <message>
        <source>Junior One</source>
        <translation>初一</translation>
    </message>
    <message>
        <source>Sixth Grade</source>
        <translation>小六</translation>
    </message>
    <message>
        <source>Fifth Grade</source>
        <translation>小五</translation>
    </message>
    <message>
        <source>Fourth Grade</source>
        <translation>小四</translation>
    </message>
</context>
<context>
    <name>MEvaluateStarsWidget</name>
    <message>
        <source>%1Score</source>
        <translation>%1分</translation>
    </message>
</context>
<context>
    <name>MediaPlayer</name>
    <message>
        <source>The address is not allowed</source>
        <translation>该地址不被允许</translation>
    </message>
    <message>
        <source>The media did not load in %1 ms</source>
        <translation>媒体在 %1 毫秒内未能加载</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>%1 is not built yet.</source>
        <translation>%1尚未开放。</translation>
    </message>
</context>
<context>
    <name>RecorderBar</name>
    <message>
        <source>/Orvane/record</source>
        <translation>/启澜课堂/录制</translation>
    </message>
    <message>
        <source>%1/%2_%3_%4.flv</source>
        <translation>%1/%2_%3_%4.flv</translation>
    </message>
</context>
<context>
    <name>ZvObsWrapper</name>
    <message>
        <source>recording folder cannot be made</source>
        <translation>无法创建录制文件夹</translation>
    </message>
</context>
<context>
    <name>SysInfoWidget</name>
    <message>
        <source>0KB/S</source>
        <translation>0KB/S</translation>
    </message>
    <message>
        <source>CPU：</source>
        <translation>CPU：</translation>
    </message>
</context>
<context>
    <name>ZvHTTPDownloader</name>
    <message>
        <source>write %1 file failed</source>
        <translation>写文件 %1 失败</translation>
    </message>
</context>
<context>
    <name>ZvScreenToolWidget</name>
    <message>
        <source>Quit Share</source>
        <translation>退出分享</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>预览</translation>
    </message>
</context>
<context>
    <name>ZvToolButton</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Open Share</source>
        <translation>开始分享</translation>
    </message>
</context>
<context>
    <name>ZvUpdateDownloaderManager</name>
    <message>
        <source>the address names no file</source>
        <translation>地址中没有文件名</translation>
    </message>
</context>
<context>
    <name>ZvUploadFile</name>
    <message>
        <source>convert file return error</source>
        <translation>文件转换失败</translation>
    </message>
</context>
<context>
    <name>uploadVideoDialog</name>
    <message>
        <source>Files (%1)</source>
        <translation>文件 (%1)</translation>
    </message>
</context>
<context>
    <name>COvPPTMainWidget</name>
    <message>
        <source>Previous page</source>
        <translation>上一页</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>下一页</translation>
    </message>
</context>
<context>
    <name>DocumentWidgetView</name>
    <message>
        <source>Loading the document...</source>
        <translation>正在加载课件…</translation>
    </message>
    <message>
        <source>The document could not be loaded.</source>
        <translation>课件加载失败。</translation>
    </message>
    <message>
        <source>The document &quot;%1&quot; could not be loaded.</source>
        <translation>课件“%1”加载失败。</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>重新加载</translation>
    </message>
    <message>
        <source>Show or hide the page pictures</source>
        <translation>显示或隐藏页面缩略图</translation>
    </message>
    <message>
        <source>Back to the teacher&apos;s page</source>
        <translation>回到老师所在页</translation>
    </message>
    <message>
        <source>Page %1 / %2</source>
        <translation>第 %1 / %2 页</translation>
    </message>
    <message>
        <source>Page %1</source>
        <translation>第 %1 页</translation>
    </message>
    <message>
        <source>The teacher is on page %1</source>
        <translation>老师在第 %1 页</translation>
    </message>
</context>
</TS>
