<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ErrorBox</name>
    <message>
        <source>エラー</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>TKeyStore</name>
    <message>
        <source>設定ファイル「%1」を開けません。（%2）</source>
        <translation>The settings file “%1” cannot be opened. (%2)</translation>
    </message>
    <message>
        <source>設定ファイル「%1」を読み込めません。（%2）</source>
        <translation>The settings file “%1” cannot be read. (%2)</translation>
    </message>
    <message>
        <source>設定ファイル「%1」はフォルダです。</source>
        <translation>The settings file “%1” is a folder.</translation>
    </message>
    <message>
        <source>設定ファイル「%1」は通常のファイルではありません。</source>
        <translation>The settings file “%1” is not a regular file.</translation>
    </message>
    <message>
        <source>設定ファイル「%1」が大きすぎます。読み込めるファイルは %2 バイトまでです。</source>
        <translation>The settings file “%1” is too large. Files of up to %2 bytes can be read.</translation>
    </message>
    <message>
        <source>設定ファイル「%1」が壊れています。%2 行目のグループ名が「]」で閉じられていません。</source>
        <translation>The settings file “%1” is damaged. The group name on line %2 is not closed with “]”.</translation>
    </message>
    <message>
        <source>設定ファイル「%1」のリンク先「%2」は設定ファイルではありません（%3 行目が設定の行ではありません）。リンク先は読み書きしません。</source>
        <translation>The settings file “%1” links to “%2”, which is not a settings file (line %3 is not a line of settings). The link’s target is neither read nor written.</translation>
    </message>
    <message>
        <source>設定ファイル「%1」が壊れています。</source>
        <translation>The settings file “%1” is damaged.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; のデータ型が不正です</source>
        <translation>&apos;%1&apos; holds a value of the wrong type</translation>
    </message>
    <message>
        <source>キー %1 の作成に失敗しました</source>
        <translation>The folder %1 could not be created</translation>
    </message>
    <message>
        <source>&apos;%1&apos; の設定に失敗しました</source>
        <translation>&apos;%1&apos; could not be written</translation>
    </message>
    <message>
        <source>書き込むと設定ファイル「%1」は %2 バイトになります。読み込めるファイルは %3 バイトまでです。</source>
        <translation>Written, the settings file “%1” would have %2 bytes. Files of up to %3 bytes can be read.</translation>
    </message>
</context>
<context>
    <name>TfrmBGM</name>
    <message>
        <source>BGMに関する設定</source>
        <translation>Music settings</translation>
    </message>
    <message>
        <source>音楽ﾌｧｲﾙ(*.mid;*.mp3;*.mwa;*.wav)|*.mid;*.mp3;*.wma;*.wav;*.ogg;*.oga;*.opus;*.flac;*.m4a|すべてのﾌｧｲﾙ(*.*)|*.*</source>
        <translation>Music files (*.mid;*.mp3;*.wma;*.wav)|*.mid;*.mp3;*.wma;*.wav;*.ogg;*.oga;*.opus;*.flac;*.m4a|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>[%1]は再生できません。</source>
        <translation>[%1] cannot be played.</translation>
    </message>
    <message>
        <source>BGMあり(&amp;M)</source>
        <translation>Play &amp;music</translation>
    </message>
    <message>
        <source>実行中に指定したﾌｧｲﾙを再生します。</source>
        <translation>Plays the given file while the saver runs.</translation>
    </message>
    <message>
        <source>BGMﾌｧｲﾙを指定して下さい。</source>
        <translation>Please give the music file.</translation>
    </message>
    <message>
        <source>参照(&amp;R)...</source>
        <translation>B&amp;rowse...</translation>
    </message>
    <message>
        <source>ﾀﾞｲｱﾛｸﾞからBGMﾌｧｲﾙを選択します。</source>
        <translation>Chooses the music file in a dialog.</translation>
    </message>
    <message>
        <source>BGMなし(&amp;S)</source>
        <translation>&amp;Silent</translation>
    </message>
    <message>
        <source>無音で実行します。</source>
        <translation>Runs without sound.</translation>
    </message>
    <message>
        <source>了解(&amp;O)</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>現在の値をﾚｼﾞｽﾄﾘに書き込んだ後終了します</source>
        <translation>Saves the current values, then closes.</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>現在の値を破棄して終了します。</source>
        <translation>Discards the current values and closes.</translation>
    </message>
    <message>
        <source>更新(&amp;A)</source>
        <translation>&amp;Apply</translation>
    </message>
    <message>
        <source>現在の値をﾚｼﾞｽﾄﾘに書き込みます。</source>
        <translation>Saves the current values.</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>プレビューはWaylandでは使えません</source>
        <translation>The preview is not available on Wayland</translation>
    </message>
    <message>
        <source>この機能は使えません</source>
        <translation>This function is not available</translation>
    </message>
</context>
<context>
    <name>TfrmOption</name>
    <message>
        <source>変換方法に関する設定</source>
        <translation>Conversion settings</translation>
    </message>
    <message>
        <source>歪四角の変換値は%1～%2の整数を指定して下さい。</source>
        <translation>Please give the conversion value of Distorted square as a whole number from %1 to %2.</translation>
    </message>
    <message>
        <source>ランダムに選ぶの変換方法は<byte value="xd"/>
一つ以上指定する必要があります。</source>
        <translation>Random choice needs<byte value="xd"/>
at least one conversion.</translation>
    </message>
    <message>
        <source>歪四角</source>
        <translation>Distorted</translation>
    </message>
    <message>
        <source>変換値(2～20)</source>
        <translation>Value (2–20)</translation>
    </message>
    <message>
        <source>長方形</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>縦横比</source>
        <translation>Aspect ratio</translation>
    </message>
    <message>
        <source>横長</source>
        <translation>Wide</translation>
    </message>
    <message>
        <source>正方形</source>
        <translation>Square</translation>
    </message>
    <message>
        <source>縦長</source>
        <translation>Tall</translation>
    </message>
    <message>
        <source>無変換</source>
        <translation>Plain</translation>
    </message>
    <message>
        <source>ランダム</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>ランダムに選ぶときに選ばれうる</source>
        <translation>Choose the conversions that</translation>
    </message>
    <message>
        <source>変換方法を選んでください</source>
        <translation>Random choice may take</translation>
    </message>
    <message>
        <source>了解(&amp;O)</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>現在の値をﾚｼﾞｽﾄﾘに書き込んだ後終了します</source>
        <translation>Saves the current values, then closes.</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>現在の値を破棄して終了します。</source>
        <translation>Discards the current values and closes.</translation>
    </message>
    <message>
        <source>更新(&amp;A)</source>
        <translation>&amp;Apply</translation>
    </message>
    <message>
        <source>現在の値をﾚｼﾞｽﾄﾘに書き込みます。</source>
        <translation>Saves the current values.</translation>
    </message>
</context>
<context>
    <name>TfrmSetting</name>
    <message>
        <source>Tessellarの設定</source>
        <translation>Tessellar settings</translation>
    </message>
    <message>
        <source>直線</source>
        <translation>Straight</translation>
    </message>
    <message>
        <source>曲線</source>
        <translation>Curve</translation>
    </message>
    <message>
        <source>スライドショー</source>
        <translation>Slide show</translation>
    </message>
    <message>
        <source>画像一つあたりの大きさを指定します。<byte value="xd"/>
大きくするとそれだけ計算時間がかかり<byte value="xd"/>
表示が遅くなります。</source>
        <translation>Sets the size of one tile.<byte value="xd"/>
The larger it is, the longer each frame takes<byte value="xd"/>
to compute, and the slower the display.</translation>
    </message>
    <message>
        <source>画像の変化の度合いです。<byte value="xd"/>
数値が大きいほど１回の書き換えあたり<byte value="xd"/>
激しく変化します。</source>
        <translation>How much the pattern changes.<byte value="xd"/>
The larger the number, the more it changes<byte value="xd"/>
with each redraw.</translation>
    </message>
    <message>
        <source>画面の書き換えが早過ぎるときにこの数値を<byte value="xd"/>
増やして下さい。</source>
        <translation>Raise this number when the screen<byte value="xd"/>
is redrawn too fast.</translation>
    </message>
    <message>
        <source>Tessellarで使用するファイルの選択</source>
        <translation>Choose a file for Tessellar</translation>
    </message>
    <message>
        <source>DLLファイル(*.DLL)|*.DLL;*.dll;*.so</source>
        <translation>Plug-in libraries (*.so;*.dll)|*.DLL;*.dll;*.so</translation>
    </message>
    <message>
        <source>イメージフォルダの選択</source>
        <translation>Choose the picture folder</translation>
    </message>
    <message>
        <source>ファイルが見つかりません</source>
        <translation>The file cannot be found</translation>
    </message>
    <message>
        <source>イメージファイルフォルダが見つかりません。</source>
        <translation>The picture folder cannot be found.</translation>
    </message>
    <message>
        <source>%1 が見つかりません<byte value="xd"/>
<byte value="xd"/>
ヘルプを見るためには実行ファイルのあるフォルダの中に<byte value="xd"/>
%2 がなければいけません<byte value="xd"/>
</source>
        <translation>%1 cannot be found<byte value="xd"/>
<byte value="xd"/>
To see the help, the folder of the program<byte value="xd"/>
must hold %2<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 が見つかりません<byte value="xd"/>
<byte value="xd"/>
ヘルプを見るためには実行ファイルのあるフォルダの中に<byte value="xd"/>
%1 がなければいけません<byte value="xd"/>
</source>
        <translation>%1 cannot be found<byte value="xd"/>
<byte value="xd"/>
To see the help, the folder of the program<byte value="xd"/>
must hold %1<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 を開くプログラムが見つかりません<byte value="xd"/>
<byte value="xd"/>
ヘルプを見るためには xdg-utils (xdg-open) と<byte value="xd"/>
ウェブブラウザをインストールして下さい<byte value="xd"/>
</source>
        <translation>No program can be found to open %1<byte value="xd"/>
<byte value="xd"/>
To see the help, please install xdg-utils (xdg-open)<byte value="xd"/>
and a web browser<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>変換方法</source>
        <translation>Conversion</translation>
    </message>
    <message>
        <source>基本変換(&amp;F)</source>
        <translation>Built-&amp;in</translation>
    </message>
    <message>
        <source>標準の変換方法を使用します。</source>
        <translation>Uses one of the built-in conversions.</translation>
    </message>
    <message>
        <source>見た目に大きく影響します。</source>
        <translation>Has a great effect on the look.</translation>
    </message>
    <message>
        <source>詳細(&amp;Z)...</source>
        <translation>&amp;Details...</translation>
    </message>
    <message>
        <source>変換方法ごとの設定を行います。</source>
        <translation>Sets up each conversion.</translation>
    </message>
    <message>
        <source>外部変換(&amp;E)</source>
        <translation>&amp;Plug-in</translation>
    </message>
    <message>
        <source>DLLで用意された変換方法を使用します。</source>
        <translation>Uses a conversion from a plug-in library.</translation>
    </message>
    <message>
        <source>変換用DLLファイル名を入れてください。</source>
        <translation>Please enter the file name of the plug-in library.</translation>
    </message>
    <message>
        <source>参照(&amp;R)...</source>
        <translation>B&amp;rowse...</translation>
    </message>
    <message>
        <source>ﾀﾞｲｱﾛｸﾞからDLLﾌｧｲﾙを選択します。</source>
        <translation>Chooses the plug-in library in a dialog.</translation>
    </message>
    <message>
        <source>シャッフルする(&amp;S)</source>
        <translation>Sh&amp;uffle</translation>
    </message>
    <message>
        <source>元になる画像の各点をランダムに入れ替えます。</source>
        <translation>Swaps the points of the source picture at random.</translation>
    </message>
    <message>
        <source>ぼかす(おすすめ)</source>
        <translation>Soften (advised)</translation>
    </message>
    <message>
        <source>明るさ変更</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>元になる画像</source>
        <translation>Source picture</translation>
    </message>
    <message>
        <source>ランダムイメージを使用(&amp;D)</source>
        <translation>Use a ra&amp;ndom picture</translation>
    </message>
    <message>
        <source>元の画像にﾗﾝﾀﾞﾑｲﾒｰｼﾞを使用します。</source>
        <translation>Uses a random picture as the source.</translation>
    </message>
    <message>
        <source>イメージファイルを使用(&amp;I)</source>
        <translation>Use a picture &amp;file</translation>
    </message>
    <message>
        <source>元の画像にﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙを使用します。</source>
        <translation>Uses a picture file as the source.</translation>
    </message>
    <message>
        <source>元の画像に使用するﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙ名を入力して下さい。</source>
        <translation>Please enter the name of the source picture file.</translation>
    </message>
    <message>
        <source>参照(&amp;B)...</source>
        <translation>&amp;Browse...</translation>
    </message>
    <message>
        <source>ﾀﾞｲｱﾛｸﾞからｲﾒｰｼﾞﾌｧｲﾙを選択します。</source>
        <translation>Chooses the picture file in a dialog.</translation>
    </message>
    <message>
        <source>指定フォルダのイメージ(&amp;J)</source>
        <translation>Pictures in a fo&amp;lder</translation>
    </message>
    <message>
        <source>元の画像に指定ﾌｫﾙﾀﾞにあるﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙを使用します。</source>
        <translation>Uses the picture files of a folder as the source.</translation>
    </message>
    <message>
        <source>元の画像に使用するﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙが格納されているﾌｫﾙﾀﾞ名を入力して下さい。</source>
        <translation>Please enter the name of the folder that holds the source pictures.</translation>
    </message>
    <message>
        <source>参照(&amp;H)...</source>
        <translation>Brows&amp;e...</translation>
    </message>
    <message>
        <source>ﾀﾞｲｱﾛｸﾞからﾌｫﾙﾀﾟを選択します。</source>
        <translation>Chooses the folder in a dialog.</translation>
    </message>
    <message>
        <source>移動方法</source>
        <translation>Motion</translation>
    </message>
    <message>
        <source>イメージの変わり方に影響します。</source>
        <translation>Affects how the pattern changes.</translation>
    </message>
    <message>
        <source>画像変更間隔</source>
        <translation>Picture change interval</translation>
    </message>
    <message>
        <source>指定時間毎に画像を読み込みなおします。</source>
        <translation>Loads another picture at every interval.</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>大きさ(8～64)(&amp;L)</source>
        <translation>&amp;Size (8–64)</translation>
    </message>
    <message>
        <source>変化量(1～10)(&amp;M)</source>
        <translation>Chan&amp;ge (1–10)</translation>
    </message>
    <message>
        <source>ウエイト(1～99)(&amp;W)</source>
        <translation>&amp;Weight (1–99)</translation>
    </message>
    <message>
        <source>了解(&amp;O)</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>現在の値をﾚｼﾞｽﾄﾘに書き込んだ後終了します。</source>
        <translation>Saves the current values, then closes.</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>現在の値を破棄して終了します。</source>
        <translation>Discards the current values and closes.</translation>
    </message>
    <message>
        <source>更新(&amp;A)</source>
        <translation>&amp;Apply</translation>
    </message>
    <message>
        <source>現在の値をﾚｼﾞｽﾄﾘに書き込みます</source>
        <translation>Saves the current values.</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>BGM(&amp;G)</source>
        <translation>&amp;Music</translation>
    </message>
    <message>
        <source>BGMの設定を行います。</source>
        <translation>Sets up the background music.</translation>
    </message>
    <message>
        <source>ｲﾒｰｼﾞﾌｧｲﾙ (*.bmp;*.jpg;*.jpeg;*.png;*.webp;*.heic;*.heif;*.avif;*.tif;*.tiff;*.gif)|*.bmp;*.jpg;*.jpeg;*.png;*.webp;*.heic;*.heif;*.avif;*.tif;*.tiff;*.gif|ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)|*.bmp|Jpegﾌｧｲﾙ(*.jpg;*.jpeg)|*.jpg;*.jpeg|PNGﾌｧｲﾙ(*.png)|*.png|WebPﾌｧｲﾙ(*.webp)|*.webp|HEIC･AVIFﾌｧｲﾙ(*.heic;*.heif;*.avif)|*.heic;*.heif;*.avif|TIFFﾌｧｲﾙ(*.tif;*.tiff)|*.tif;*.tiff|GIFﾌｧｲﾙ(*.gif)|*.gif</source>
        <translation>Picture files (*.bmp;*.jpg;*.jpeg;*.png;*.webp;*.heic;*.heif;*.avif;*.tif;*.tiff;*.gif)|*.bmp;*.jpg;*.jpeg;*.png;*.webp;*.heic;*.heif;*.avif;*.tif;*.tiff;*.gif|Bitmaps (*.bmp)|*.bmp|JPEG files (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG files (*.png)|*.png|WebP files (*.webp)|*.webp|HEIC and AVIF files (*.heic;*.heif;*.avif)|*.heic;*.heif;*.avif|TIFF files (*.tif;*.tiff)|*.tif;*.tiff|GIF files (*.gif)|*.gif</translation>
    </message>
</context>
<context>
    <name>UDialogCommon</name>
    <message>
        <source>&apos;%1&apos; は整数ではありません</source>
        <translation>&apos;%1&apos; is not a whole number</translation>
    </message>
</context>
</TS>
